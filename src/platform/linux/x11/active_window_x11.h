// The window the user is working in: the window manager's active window,
// or, without a window manager, the top-level window holding the focus.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace tobrin::platform::x11 {

struct ActiveWindow {
  Window id = None;
  std::string instance;        // WM_CLASS instance name
  std::string app_class;       // WM_CLASS class name
  std::string application_id;  // _GTK_APPLICATION_ID (GTK applications)
  std::optional<pid_t> pid;    // _NET_WM_PID
};

// Nothing when no window is active, or when the one named is stale: gone,
// or no longer on screen.
std::optional<ActiveWindow> active_window(Display* display);

// The active window unless it is this process's own: ours never count as
// the application the user works in.
std::optional<ActiveWindow> foreign_active_window(Display* display);

}  // namespace tobrin::platform::x11
