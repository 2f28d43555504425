// The X11 side of giving focus back: which window was active before ours,
// and asking the window manager to activate it again.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tobrin::platform {

using XWindowId = unsigned long;  // NOLINT(google-runtime-int): Xlib's Window

// The window the window manager reports as active (_NET_ACTIVE_WINDOW).
std::optional<XWindowId> active_x_window(GdkDisplay* display);

// Asks the window manager to activate `window` (a pager-style request, so the
// focus-stealing rules let it through); without such a window manager the
// input focus is set directly. Nothing happens when the window is gone.
void activate_x_window(GdkDisplay* display, XWindowId window, std::uint32_t timestamp);

// The X server's current time, for focus requests that have no event.
std::uint32_t x_server_time(GdkWindow* window);

// Remembers the window that was active before one of the program's took the
// focus, and hands the focus back to it.
class FocusReturn {
 public:
  // `own_windows`: the program's windows that exist, in a fixed order (null
  // where one is not realized).
  explicit FocusReturn(std::function<std::vector<GdkWindow*>()> own_windows);

  // Before one of ours is shown or focused: the active window, unless it is
  // ours.
  void remember_active();
  // Activates the remembered window again, unless another application's
  // window is active by now (no active window at all is the gap after ours
  // was hidden).
  void give_back();

 private:
  bool is_own(XWindowId window) const;

  std::function<std::vector<GdkWindow*>()> own_windows_;
  std::optional<XWindowId> previous_;
};

}  // namespace tobrin::platform
