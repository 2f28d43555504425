// The X11 queries of the test helpers, kept apart from GoogleTest, whose
// names clash with Xlib's macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>

#include "shell_test_support.h"

namespace tobrin::test {

namespace {

// Reads the window id that the owner's property holds, or nullopt when the property is missing,
// has another type or is empty. The owner may be a window that no longer exists, so callers need
// an X error trap around this.
std::optional<Window> wm_check_window(Display* display, Window owner) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;  // NOLINT(google-runtime-int)
  unsigned long after = 0;  // NOLINT(google-runtime-int)
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  std::optional<Window> window;
  // Success alone does not mean the property exists: a missing one, or one of another type, also
  // answers Success, with a count of 0.
  if (status == Success && count == 1 && data != nullptr) {
    window = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return window;
}

}  // namespace

// The root's check window must itself carry the property: a window manager
// that died leaves the root's property behind.
bool window_manager_running() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  // The check window can be gone by the time it is asked, and GDK ends the program on an X error
  // nobody traps.
  gdk_x11_display_error_trap_push(gdk_display);
  const auto child = wm_check_window(display, DefaultRootWindow(display));
  const auto own = child ? wm_check_window(display, *child) : std::nullopt;
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  // If the root names window 0x400001, that window must name 0x400001 too. A missing or dead
  // window gives nullopt for own, which never equals a set child.
  return child && own == child;
}

}  // namespace tobrin::test

namespace tobrin::test {

ForeignKeyGrab::ForeignKeyGrab(const char* key_name) {
  // The grab needs a connection of its own: the X server refuses a key grab that another client
  // holds, but lets one client repeat its own.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return;
  }
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key_name));
  XGrabKey(display, code, ControlMask | ShiftMask, DefaultRootWindow(display), True, GrabModeAsync,
           GrabModeAsync);
  // Waits until the server has handled the grab, so it is in place before the test goes on.
  XSync(display, False);
  display_ = display;
}

ForeignKeyGrab::~ForeignKeyGrab() {
  if (display_ != nullptr) {
    // The server drops a client's grabs when its connection closes, so no ungrab is needed.
    XCloseDisplay(static_cast<Display*>(display_));
  }
}

}  // namespace tobrin::test

namespace tobrin::test {

unsigned long active_window() {  // NOLINT(google-runtime-int)
  GdkDisplay* gdk_display = gdk_display_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;  // NOLINT(google-runtime-int)
  unsigned long after = 0;  // NOLINT(google-runtime-int)
  unsigned char* data = nullptr;
  Window window = None;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      count == 1 && data != nullptr) {
    window = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return window;
}

std::optional<unsigned long> cardinal_property(unsigned long window,  // NOLINT
                                               const char* name) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom type = None;
  int format = 0;
  unsigned long count = 0;  // NOLINT(google-runtime-int)
  unsigned long after = 0;  // NOLINT(google-runtime-int)
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;  // NOLINT(google-runtime-int)
  // On 64-bit systems the value 0xFFFFFFFF arrives as 0xFFFFFFFFFFFFFFFF, and the mask below turns
  // it back into 4294967295.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      count == 1 && format == 32 && data != nullptr) {
    // Xlib hands 32-bit items as (sign-extended) longs.
    value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL;  // NOLINT
  }
  if (data != nullptr) {
    XFree(data);
  }
  return value;
}

unsigned long x_id(GtkWindow* window) {  // NOLINT(google-runtime-int)
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that is not realized has no GdkWindow yet and answers 0.
  return gdk_window == nullptr ? 0 : gdk_x11_window_get_xid(gdk_window);
}

}  // namespace tobrin::test
