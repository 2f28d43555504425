// Figures of the desktop shell alone (no core; WebKit linked in, where the
// program loads it from its module: card_bench times the program's start),
// from a fresh process each run:
//   process start -> tray icon ready (XEmbed icon embedded in trayer),
//   process start -> card and panel pages ready (their scripts ran),
//   total PSS of the app and its WebKit processes, idle, three windows loaded,
//   page -> native -> page round trip (median over 1000 calls, timed natively
//   between successive calls of a page that calls again as soon as it has
//   its answer).
// Run under scripts/with-desktop. The pages are those under pages/, or the
// test pages when pages/ is empty.
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/process_memory.h"
#include "core/desktop/window_rules.h"
#include "platform/linux/shell/window_shell_gtk.h"
#include "platform/linux/tray/tray.h"
#include "platform/linux/tray/tray_status_icon.h"
#include "platform/linux/web/page_views_webkit.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tobrin::platform {
EmbeddedFiles app_page_files();
EmbeddedFiles bench_fallback_page_files();
}  // namespace tobrin::platform

namespace {

using namespace tobrin;  // NOLINT(google-build-using-namespace)

constexpr int runs = 3;
constexpr int round_trips = 1000;

double monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Answers every call at once; remembers when each echo arrived.
class BenchSurface final : public commands::CommandSurface {
 public:
  void invoke(std::string_view /*label*/, std::string_view name,
              const nlohmann::ordered_json& /*args*/, commands::CommandReply reply) override {
    if (name == "bench_echo") {
      echo_times.push_back(std::chrono::steady_clock::now());
      reply(nlohmann::ordered_json::object());
      return;
    }
    // The real pages ask for their state first; the answer does not matter.
    reply(tl::unexpected(std::string("error")));
  }
  std::vector<std::chrono::steady_clock::time_point> echo_times;
};

bool spin_until(const std::function<bool()>& done, double limit_ms) {
  const double deadline = monotonic_ms() + limit_ms;
  while (!done() && monotonic_ms() < deadline) {
    if (g_main_context_iteration(nullptr, FALSE) == FALSE) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return done();
}

void spin_for(double ms) {
  spin_until([] { return false; }, ms);
}

// One run inside a fresh process; prints "key value" lines to stdout.
int child() {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  platform::EmbeddedFiles pages = platform::app_page_files();
  if (!platform::find_embedded_file(pages, "popup.html")) {
    pages = platform::bench_fallback_page_files();
  }
  BenchSurface surface;
  platform::GtkWindowShellOptions options;
  options.make_page_views = platform::make_webkit_page_views;
  options.pages = pages;
  options.window_rules = desktop::window_rules;
  platform::GtkWindowShell shell(std::move(options));
  shell.set_command_surface(&surface);
  (void)shell.create_panel_window();
  auto tray = platform::DesktopTray::create({});
  auto* icon = tray ? dynamic_cast<platform::StatusIconTray*>(&(*tray)->current()) : nullptr;
  if (icon != nullptr && spin_until([&] { return icon->embedded(); }, 10'000)) {
    std::printf("tray %.3f\n", monotonic_ms());
  }
  // The pages made at start: the card and the panel (the settings page is
  // made when its window is first shown).
  if (spin_until(
          [&] {
            return shell.page_loaded(ports::WindowId::popup) &&
                   shell.page_loaded(ports::WindowId::panel);
          },
          20'000)) {
    std::printf("page %.3f\n", monotonic_ms());
  }
  const std::vector<ports::WindowId> labels = {ports::WindowId::popup, ports::WindowId::panel,
                                               ports::WindowId::settings};
  for (const auto label : labels) {
    (void)shell.show(label);
  }
  spin_until(
      [&] {
        return std::all_of(labels.begin(), labels.end(),
                           [&](ports::WindowId label) { return shell.page_loaded(label); });
      },
      20'000);
  spin_for(3000);  // idle
  const auto parts = bench::app_pss(getpid());
  for (const auto& part : parts) {
    std::printf("pss_of %s %.1f\n", part.name.c_str(), part.mb);
  }
  std::printf("pss %.1f\n", bench::total_mb(parts));

  const std::string loop = "for (let i = 0; i <= " + std::to_string(round_trips) +
                           "; i++) { await window.__TOBRIN__.invoke('bench_echo', {}); }";
  bool finished = false;
  webkit_web_view_call_async_javascript_function(
      platform::web_view_of(shell, ports::WindowId::popup), loop.c_str(), -1, nullptr, nullptr,
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &finished);
  spin_until([&] { return finished; }, 60'000);
  std::vector<double> trips;
  for (std::size_t index = 1; index < surface.echo_times.size(); ++index) {
    trips.push_back(std::chrono::duration<double, std::milli>(surface.echo_times[index] -
                                                              surface.echo_times[index - 1])
                        .count());
  }
  std::printf("trip %.4f %zu\n", median(trips), trips.size());
  std::fflush(stdout);
  return 0;
}

// Starts one run; answers its "key value" lines with the start time.
std::optional<std::pair<double, std::vector<std::string>>> launch(const char* self) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string program = self;
  std::string flag = "--child";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = -1;
  const double started = monotonic_ms();
  const int failed = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (failed != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return std::make_pair(started, lines);
}

}  // namespace

int main(int argc, char** argv) {
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) {
    return child();
  }
  // An XEmbed tray for the icon to sit in.
  pid_t trayer = -1;
  std::string trayer_name = "trayer";
  std::string edge = "--edge";
  std::string top = "top";
  char* trayer_argv[] = {trayer_name.data(), edge.data(), top.data(), nullptr};
  if (posix_spawnp(&trayer, "trayer", nullptr, nullptr, trayer_argv, environ) != 0) {
    trayer = -1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  std::vector<double> tray;
  std::vector<double> page;
  std::vector<double> pss;
  std::vector<double> trip;
  std::vector<std::string> pss_parts;
  for (int run = 0; run < runs; ++run) {
    const auto result = launch(argv[0]);
    if (!result) {
      std::fprintf(stderr, "could not start a run\n");
      return 1;
    }
    pss_parts.clear();
    for (const auto& line : result->second) {
      std::istringstream fields(line);
      std::string key;
      fields >> key;
      if (key == "pss_of") {
        pss_parts.push_back(line.substr(7));
        continue;
      }
      double value = 0;
      fields >> value;
      if (key == "tray") tray.push_back(value - result->first);
      if (key == "page") page.push_back(value - result->first);
      if (key == "pss") pss.push_back(value);
      if (key == "trip") trip.push_back(value);
    }
  }
  if (trayer > 0) {
    kill(trayer, SIGTERM);
    waitpid(trayer, nullptr, 0);
  }
  auto list = [](const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
      text += (text.empty() ? "" : ", ") + std::to_string(static_cast<int>(value));
    }
    return text;
  };
  std::printf(
      "shell alone, WebKit linked in: process start -> tray icon ready: median %.0f ms (runs: "
      "%s)\n",
      median(tray), list(tray).c_str());
  std::printf(
      "shell alone, WebKit linked in: process start -> card and panel pages ready: median %.0f ms "
      "(runs: %s)\n",
      median(page), list(page).c_str());
  std::printf("total PSS idle, three windows loaded: median %.1f MB (target < 160 MB)\n",
              median(pss));
  for (const auto& part : pss_parts) {
    std::printf("    %s MB\n", part.c_str());
  }
  std::printf(
      "page -> native -> page round trip:   median %.3f ms over %d calls (target < 0.5 ms)\n",
      median(trip), round_trips);
  return 0;
}
