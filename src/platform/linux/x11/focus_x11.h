// The X11 side of giving focus back: which window was active before ours,
// and asking the window manager to activate it again.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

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

}  // namespace tobrin::platform
