// Starting the selection test application and a window manager from a
// test or benchmark, and reading what the application prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::testing {

// Xlib set up for several threads with one connection each; X errors from
// windows that vanish mid-request are ignored instead of ending the process.
void prepare_xlib();

class SelectionAppProcess {
 public:
  // `accessibility` false starts it with GTK's accessibility bridge off.
  explicit SelectionAppProcess(const std::vector<std::string>& args, bool accessibility = true);
  ~SelectionAppProcess();
  SelectionAppProcess(const SelectionAppProcess&) = delete;
  SelectionAppProcess& operator=(const SelectionAppProcess&) = delete;

  // The X window id once the window has the focus; 0 when it did not come.
  unsigned long wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(15));
  // The next line printed, without its newline.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Runs openbox when no window manager is running, for as long as it lives.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

// Screen rectangle of an X window, root coordinates.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
std::optional<WindowRect> window_rect(unsigned long xid);

// Gives the keyboard focus to `xid` through the window manager (or
// directly without one).
void activate_window(unsigned long xid);

}  // namespace tobrin::testing
