// Median time from a shortcut press to the capture being presented, for the
// accessibility path, the clipboard path (simulated copy) and the PRIMARY
// selection, against the selection test window on the current X display.
//
//   scripts/with-desktop build/bench/capture/capture_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/accessibility_reading.h"
#include "core/capture/selection_copy.h"
#include "core/model/capture.h"
#include "platform/linux/capture/atspi_reader.h"
#include "platform/linux/capture/clipboard_desktop_linux.h"
#include "platform/linux/capture/terminal_windows.h"
#include "platform/linux/capture/workspace_linux.h"
#include "tests/support/selection_app/selection_app_process.h"

namespace {

using namespace tobrin;
using Clock = std::chrono::steady_clock;

// Built once in main and shared by every measure call, so constructing the readers is in no
// timing.
struct Sources {
  platform::LinuxWorkspace workspace;
  platform::AtspiAccessibilityReader reader;
  // The benchmark runs under Xvfb.
  platform::LinuxClipboardDesktop clipboard{platform::DisplayServer::x11};
};

// One press as the capture sequence runs it: a fresh thread, the frontmost
// application, the accessibility reader, then the clipboard.
capture::Capture capture_on_thread(Sources& sources) {
  std::promise<capture::Capture> presented;
  std::thread([&sources, &presented] {
    capture::Capture c;
    capture::SteadyWaitClock clock;
    c.app = sources.workspace.frontmost_app_name();
    c.permission = capture::Permission::not_needed;
    // The clipboard is tried only when the reader gives no selection. If both fail, text stays
    // empty, which measure counts as a wrong round.
    if (auto selection = capture::read_selection(sources.reader.desktop()).selection) {
      c.text = selection->text;
      c.context = selection->context;
      c.screen_bounds = selection->bounds;
      c.via = capture::CaptureVia::accessibility;
    } else if (auto copied = capture::copy_selection(
                   sources.clipboard, {.terminals = platform::terminal_windows()}, clock)) {
      c.text = copied;
      c.via = capture::CaptureVia::clipboard;
    }
    presented.set_value(std::move(c));
  }).detach();
  // Blocks until the thread hands over its capture, so a caller's timing includes starting the
  // thread but does not wait for it to exit.
  return presented.get_future().get();
}

// Times one path against its own test window and prints one line. rounds must be at least 1,
// because the median, front and back are read from times unchecked; main ensures it. target_ms is
// only printed and fails nothing.
void measure(const char* name, Sources& sources, const std::vector<std::string>& args,
             bool accessibility, capture::CaptureVia expected, int rounds, double target_ms) {
  testing::SelectionAppProcess app(args, accessibility);
  if (app.wait_ready() == 0) {
    std::printf("%-15s the test window did not appear\n", name);
    return;
  }
  // Let the window register with the accessibility bus before timing.
  const auto settle = Clock::now() + std::chrono::seconds(10);
  // Retries until a capture takes the expected path, for 10 seconds at most. If it never does, the
  // rounds still run and show up as wrong.
  while (capture_on_thread(sources).via != expected && Clock::now() < settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<double> times;
  int wrong = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    const capture::Capture c = capture_on_thread(sources);
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    // A wrong round keeps its time in the figures, so the median describes the expected path alone
    // only when the wrong count is 0.
    if (c.via != expected || !c.text) {
      ++wrong;
    }
    times.push_back(took.count());
    // The pause falls between rounds, outside the timed span.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(times.begin(), times.end());
  // For an even number of rounds this takes the upper of the two middle values: with 30 rounds,
  // times[15], the 16th smallest.
  std::printf(
      "%-15s median %7.2f ms  min %7.2f  max %7.2f  (%d rounds, %d wrong; target < %.0f ms)\n",
      name, times[times.size() / 2], times.front(), times.back(), rounds, wrong, target_ms);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which max raises to 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;  // NOLINT
  testing::prepare_xlib();
  testing::WindowManager window_manager;
  if (!window_manager.running()) {
    std::puts("no window manager could be started");
    return 1;
  }
  std::string paragraph;
  // The 60 sentences make 2390 characters (10 of 39 and 50 of 40), so the selection 1500:1511 used
  // below lies inside the text.
  for (int i = 0; i < 60; ++i) {
    paragraph += "Sentence " + std::to_string(i) + " of the benchmark paragraph. ";
  }
  // The process id keeps the files of two simultaneous runs apart.
  const std::string path = "/tmp/tobrin-capture-bench-" + std::to_string(::getpid()) + ".txt";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(paragraph.data(), 1, paragraph.size(), file);
    std::fclose(file);
  }
  // A long document: about 1 MB with the selection in the middle.
  std::string document;
  // Whole paragraphs are added until the limit is reached: 419 of them, 1,001,410 characters
  // without a single line break.
  while (document.size() < 1'000'000) {
    document += paragraph;
  }
  const std::string long_path =
      "/tmp/tobrin-capture-bench-long-" + std::to_string(::getpid()) + ".txt";
  if (FILE* file = std::fopen(long_path.c_str(), "wb")) {
    std::fwrite(document.data(), 1, document.size(), file);
    std::fclose(file);
  }
  // The same size in short paragraphs, as most documents are laid out.
  std::string lines;
  while (lines.size() < 1'000'000) {
    lines += paragraph;
    lines += '\n';
  }
  const std::string lines_path =
      "/tmp/tobrin-capture-bench-lines-" + std::to_string(::getpid()) + ".txt";
  if (FILE* file = std::fopen(lines_path.c_str(), "wb")) {
    std::fwrite(lines.data(), 1, lines.size(), file);
    std::fclose(file);
  }
  // The middle is 500705, so the selection is 500705:500713. The short-paragraph file uses the
  // same offsets: each of its lines takes 2391 characters, which puts the selection 986 characters
  // into the 210th line, clear of any line break.
  const std::size_t middle = document.size() / 2;
  const std::string long_select = std::to_string(middle) + ":" + std::to_string(middle + 8);
  const std::vector<std::string> base = {"--text-file", path, "--select", "1500:1511"};
  // Takes the extra arguments by value and puts the base ones in front, so base itself stays
  // unchanged for the next call.
  auto with = [&base](std::vector<std::string> extra) {
    extra.insert(extra.begin(), base.begin(), base.end());
    return extra;
  };

  Sources sources;
  measure("accessibility", sources, base, true, capture::CaptureVia::accessibility, rounds, 30);
  measure("a11y 1 MB doc", sources, {"--text-file", long_path, "--select", long_select}, true,
          capture::CaptureVia::accessibility, rounds, 30);
  measure("a11y 1 MB lines", sources, {"--text-file", lines_path, "--select", long_select}, true,
          capture::CaptureVia::accessibility, rounds, 30);
  // With accessibility off the capture has to fall through to copy_selection. This run and the
  // PRIMARY one both expect CaptureVia::clipboard, so the wrong count cannot tell them apart; only
  // the window's arguments do.
  measure("clipboard", sources, with({"--no-primary"}), false, capture::CaptureVia::clipboard,
          rounds, 120);
  // PRIMARY is read only in terminals that get no copy keystroke.
  measure("primary", sources, with({"--class", "XTerm"}), false, capture::CaptureVia::clipboard,
          rounds, 120);
  // The files must outlast the last measure call, since each call starts a new test window that is
  // given one of these paths.
  std::remove(path.c_str());
  std::remove(long_path.c_str());
  std::remove(lines_path.c_str());
  return 0;
}
