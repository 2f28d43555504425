/*
 * Starts a child program several times in turn and prints how many milliseconds after the spawn it
 * reached each step. report_startup drives it: launch runs one child and turns its printed lines
 * into a Run, and figure makes the text for one step over many Runs. The steps table joins the
 * two, since it pairs the key the child prints with the Run field that holds its time. A launch
 * that fails is left out of the figures.
 */
#include "bench/card/startup_runs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/machine_load.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tobrin::bench {
namespace {

using Clock = std::chrono::steady_clock;

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// A field stays empty when the child never printed its key; figure then shows a dash for that run.
struct Run {
  // The steps of the start inside the child: main entered, GTK initialised,
  // the program built, the setup step done.
  std::optional<double> main_ms;
  std::optional<double> gtk_ms;
  std::optional<double> built_ms;
  std::optional<double> started_ms;
  std::optional<double> wanted_ms;
  std::optional<double> module_ms;
  std::optional<double> shortcut_ms;
  std::optional<double> tray_ms;
  std::optional<double> pages_ms;
};

// What the child prints for each moment, and how the report names it.
struct Step {
  const char* key;
  std::optional<double> Run::*member;
  const char* name;
};
// report_startup picks the entries for the first start by position, so a new step belongs after
// those.
constexpr Step steps[] = {
    {"shortcut", &Run::shortcut_ms, "shortcut grabbed"},
    {"tray", &Run::tray_ms, "tray icon ready"},
    {"pages", &Run::pages_ms, "pages ready"},
    // Where a start goes before the tray can exist.
    {"main", &Run::main_ms, "main entered"},
    {"gtk", &Run::gtk_ms, "GTK initialised"},
    {"built", &Run::built_ms, "program built"},
    {"started", &Run::started_ms, "setup step done"},
    // WebKit, loaded once the main loop runs.
    {"wanted", &Run::wanted_ms, "first view wanted"},
    {"module", &Run::module_ms, "web module loaded"},
};
// The first three are reported for the first start too.
constexpr std::size_t first_start_steps = 3;

std::optional<Run> launch(const char* child, const char* argument) {
  int fds[2];  // NOLINT
  if (pipe(fds) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = child;
  std::string given = argument != nullptr ? argument : "";
  char* argv[] = {program.data(), argument != nullptr ? given.data() : nullptr, nullptr};  // NOLINT
  pid_t pid = -1;
  const long long started = now_ns();
  const int failed = posix_spawn(&pid, child, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  if (failed != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];  // NOLINT
  ssize_t got = 0;
  // Drain the pipe before waitpid: a child blocked on a full pipe would never exit.
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(got));  // NOLINT
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  Run run;
  std::istringstream lines(output);
  std::string key;
  long long at = 0;
  while (lines >> key >> at) {
    // Both times are steady-clock nanoseconds: a start at 5000000000 and a line with 5123000000
    // give 123.0 ms.
    const double ms = static_cast<double>(at - started) / 1e6;
    for (const Step& step : steps) {
      if (key == step.key) {
        run.*step.member = ms;
      }
    }
  }
  return run;
}

// Lists the runs in order, in milliseconds with the fraction cut off, and takes the median of only
// those that reached the step.
std::string figure(const std::vector<Run>& runs, std::optional<double> Run::*member) {
  std::vector<double> values;
  std::string list;
  for (const auto& run : runs) {
    if (run.*member) {
      values.push_back(*(run.*member));
    }
    char item[32];  // NOLINT
    std::snprintf(item, sizeof item, "%s%s", list.empty() ? "" : ", ",
                  run.*member ? std::to_string(static_cast<int>(*(run.*member))).c_str() : "-");
    list += item;
  }
  if (values.empty()) {
    return "not reached";
  }
  std::sort(values.begin(), values.end());
  char text[128];  // NOLINT
  // With an even count this is the upper middle value: 90, 100, 120 and 150 give index 2, so 120.
  std::snprintf(text, sizeof text, "median %4.0f ms (runs: %s)", values[values.size() / 2],
                list.c_str());
  return text;
}

}  // namespace

void report_startup(const char* child, int runs, const char* argument) {
  std::vector<Run> later;
  std::optional<Run> first;
  // Read before the first launch, so that the load made by these starts is not in it.
  const std::string load = load_average();
  for (int index = 0; index < runs; ++index) {
    auto run = launch(child, argument);
    if (!run) {
      continue;
    }
    // Only index 0 counts as the first start; if that launch fails, the next one still goes to the
    // later runs.
    if (index == 0) {
      first = run;
    } else {
      later.push_back(*run);
    }
  }
  std::vector<Run> first_only;
  if (first) {
    first_only.push_back(*first);
  }
  for (std::size_t index = 0; index < first_start_steps; ++index) {
    std::printf("process start -> %-17s first start:   %s\n",
                (std::string(steps[index].name) + ",").c_str(),
                figure(first_only, steps[index].member).c_str());
  }
  for (const Step& step : steps) {
    std::printf("process start -> %-17s saved session: %s\n",
                (std::string(step.name) + ",").c_str(), figure(later, step.member).c_str());
  }
  std::printf("(load %s)\n", load.c_str());
  std::fflush(stdout);
}

}  // namespace tobrin::bench
