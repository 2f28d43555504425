/*
 * Reads and changes the active X window through GDK's connection, and builds on that a small
 * memory of who had the focus. FocusReturn stores the last active window that was not the
 * program's own; later it activates that window, unless a foreign window is active already. On a
 * display that is not X11 the lookup finds nothing and activation does nothing.
 */
#include "platform/linux/x11/focus_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform {
namespace {

bool window_manager_supports(GdkDisplay* display, const char* atom) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                             gdk_atom_intern_static_string(atom)) != FALSE;
}

}  // namespace

std::optional<XWindowId> active_x_window(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) {
    return std::nullopt;
  }
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  // The trap turns an X error into a code to test; untrapped, GDK's handler would end the program.
  gdk_x11_display_error_trap_push(display);
  const auto active = x11::single_item_property(
      x_display, DefaultRootWindow(x_display),
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
  const int error = gdk_x11_display_error_trap_pop(display);
  std::optional<XWindowId> window;
  if (active && error == 0 && *active != None) {
    window = static_cast<XWindowId>(*active);
  }
  return window;
}

void activate_x_window(GdkDisplay* display, XWindowId window, std::uint32_t timestamp) {
  if (!GDK_IS_X11_DISPLAY(display)) {
    return;
  }
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes{};
  // The window may have closed since its id was stored; the attribute request fails then and
  // neither branch runs.
  const bool exists = XGetWindowAttributes(x_display, window, &attributes) != 0;
  if (exists && window_manager_supports(display, "_NET_ACTIVE_WINDOW")) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;                             // source: pager
    event.xclient.data.l[1] = static_cast<long>(timestamp);  // NOLINT(google-runtime-int)
    event.xclient.data.l[2] = None;
    // The message goes to the root window with the substructure masks because that is where a
    // window manager listens for such requests.
    XSendEvent(x_display, DefaultRootWindow(x_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else if (exists && attributes.map_state == IsViewable) {
    XSetInputFocus(x_display, window, RevertToParent, timestamp);
  }
  // Popping with errors ignored does not wait for the server, so the flush is what sends the
  // request out promptly.
  XFlush(x_display);
  gdk_x11_display_error_trap_pop_ignored(display);
}

std::uint32_t x_server_time(GdkWindow* window) {
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) {
    return GDK_CURRENT_TIME;
  }
  // This blocks for a round trip through a property change on the window, which therefore must
  // have property-change events selected.
  return gdk_x11_get_server_time(window);
}

FocusReturn::FocusReturn(std::function<std::vector<GdkWindow*>()> own_windows)
    : own_windows_(std::move(own_windows)) {}

bool FocusReturn::is_own(XWindowId window) const {
  // The list is fetched anew on each call, so windows realized or destroyed since the last one are
  // seen correctly.
  const auto own = own_windows_();
  return std::any_of(own.begin(), own.end(), [window](GdkWindow* gdk_window) {
    return gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window) &&
           gdk_x11_window_get_xid(gdk_window) == window;
  });
}

void FocusReturn::remember_active() {
  const auto active = active_x_window(gdk_display_get_default());
  // With no active window, or one of ours, the earlier value stays. Showing a second own window
  // from the first thus keeps the outside window remembered.
  if (active && !is_own(*active)) {
    previous_ = active;
  }
}

void FocusReturn::give_back() {
  if (!previous_) {
    return;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (const auto active = active_x_window(display); active && !is_own(*active)) {
    return;
  }
  const auto own = own_windows_();
  // The first entry may be null when that window is not realized; x_server_time() then answers
  // GDK_CURRENT_TIME.
  const std::uint32_t time = own.empty() ? GDK_CURRENT_TIME : x_server_time(own.front());
  activate_x_window(display, *previous_, time);
}

}  // namespace tobrin::platform
