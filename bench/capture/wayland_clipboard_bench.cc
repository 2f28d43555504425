// Time of the clipboard path in a Wayland session (copy keystroke through a
// virtual keyboard, the copy read through data-control, the clipboard put
// back), against the native application that has the focus and a selection.
// The first round includes connecting to the compositor.
//
//   wayland_clipboard_bench [rounds [hold]]   (WAYLAND_DISPLAY names the compositor)
//
// With `hold`, it serves the restored clipboard for that many seconds more
// after printing, for a look at it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/selection_copy.h"
#include "core/capture/wait_clock.h"
#include "platform/linux/capture/terminal_windows.h"
#include "platform/linux/capture/wayland/clipboard_desktop_wayland.h"

namespace {

// The compositor's mechanisms alone, as the program uses them while a
// native Wayland application has the focus.
class WaylandOnly final : public tobrin::ports::ClipboardDesktop {
 public:
  std::unique_ptr<tobrin::ports::ClipboardSession> open_session() override {
    return wayland_.open_session();
  }
  bool sends_chord(std::string_view /*accelerator*/) const override { return false; }

 private:
  tobrin::platform::wayland::WaylandClipboardDesktop wayland_{{}};
};

}  // namespace

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 50;  // NOLINT
  WaylandOnly desktop;
  const tobrin::capture::CopyRules rules{.terminals = tobrin::platform::terminal_windows(),
                                         .keystroke_needs_known_window = true};
  tobrin::capture::SteadyWaitClock clock;
  std::vector<double> times;
  int empty = 0;
  std::string text;
  for (int i = 0; i <= rounds; ++i) {
    const auto start = Clock::now();
    const std::optional<std::string> copied =
        tobrin::capture::copy_selection(desktop, rules, clock);
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    if (i == 0) {
      std::printf("first (connecting)  %7.2f ms\n", took.count());
    } else {
      times.push_back(took.count());
    }
    if (!copied) {
      ++empty;
    } else {
      text = *copied;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(times.begin(), times.end());
  std::printf("clipboard (wayland) median %7.2f ms  min %7.2f  max %7.2f  (%d rounds, %d empty)\n",
              times[times.size() / 2], times.front(), times.back(), rounds, empty);
  std::printf("copied: %s\n", text.c_str());
  std::fflush(stdout);
  if (argc > 2) {
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));  // NOLINT
  }
  return empty == rounds + 1 ? 1 : 0;
}
