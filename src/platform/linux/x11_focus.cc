/*
 * Looks up the active X window and asks for another to be activated, both through GDK's own
 * connection. Each X request that may fail runs inside an error trap, so a window that vanishes
 * meanwhile does not end the program. The three public functions keep no state; a caller would
 * take a time from x_server_time() and pass it on as the activation timestamp.
 */
#include "platform/linux/x11_focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstring>

namespace tobrin::platform {
namespace {

bool window_manager_supports(GdkDisplay* display, const char* atom) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                             gdk_atom_intern_static_string(atom)) != FALSE;
}

}  // namespace

std::optional<XWindowId> active_x_window(GdkDisplay* display) {
  // The Xlib display may be taken from a GdkDisplay just when that is an X11 one; on Wayland the
  // answer is nullopt.
  if (!GDK_IS_X11_DISPLAY(display)) {
    return std::nullopt;
  }
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  Atom type = None;
  int format = 0;
  unsigned long count = 0;  // NOLINT(google-runtime-int)
  unsigned long after = 0;  // NOLINT(google-runtime-int)
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(x_display, DefaultRootWindow(x_display), property, 0, 1,
                                        False, XA_WINDOW, &type, &format, &count, &after, &data);
  // Popping the trap waits for outstanding replies, so the code covers the property request above.
  const int error = gdk_x11_display_error_trap_pop(display);
  std::optional<XWindowId> window;
  // Success alone does not prove a value: a missing property also returns it, with type None and
  // no items.
  if (status == Success && error == 0 && type == XA_WINDOW && format == 32 && count == 1 &&
      data != nullptr) {
    XWindowId id = 0;
    // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, which matches the size
    // of XWindowId.
    std::memcpy(&id, data, sizeof(id));
    if (id != None) {
      window = id;
    }
  }
  if (data != nullptr) {
    XFree(data);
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
  // A failed attribute request means the window is gone, and then nothing is sent.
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
    // Window managers select these substructure events on the root window, so the request reaches
    // them there rather than at the target window.
    XSendEvent(x_display, DefaultRootWindow(x_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else if (exists && attributes.map_state == IsViewable) {
    XSetInputFocus(x_display, window, RevertToParent, timestamp);
  }
  // The request could otherwise wait in Xlib's output buffer, since the pop below does not
  // synchronise.
  XFlush(x_display);
  gdk_x11_display_error_trap_pop_ignored(display);
}

std::uint32_t x_server_time(GdkWindow* window) {
  // Without a realized X11 window there is nothing to ask the server through, so the caller gets
  // GDK_CURRENT_TIME, which is 0.
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) {
    return GDK_CURRENT_TIME;
  }
  return gdk_x11_get_server_time(window);
}

}  // namespace tobrin::platform
