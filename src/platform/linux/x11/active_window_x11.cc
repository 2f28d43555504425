/*
 * Finds the active window in two steps, first from the window manager's root property and then
 * from the input focus, and drops a result that is not viewable. What remains is filled with the
 * class, application id and process id read from the window's properties. The caller supplies the
 * connection, which stays open.
 */
#include "platform/linux/x11/active_window_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform::x11 {
namespace {

bool has_class_hint(Display* display, Window window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) {
    return false;
  }
  // Xlib allocates both strings for the caller, so they are freed even though just their presence
  // matters.
  XFree(hint.res_name);
  XFree(hint.res_class);
  return true;
}

// The client window that holds `window`: the first ancestor (or itself)
// carrying WM_CLASS.
std::optional<Window> client_of(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  // The walk ends at the root, which is no client, and the bound of 16 levels keeps the number of
  // server round trips small.
  for (int depth = 0; depth < 16 && window != None && window != root; ++depth) {
    if (has_class_hint(display, window)) {
      return window;
    }
    Window root_return = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root_return, &parent, &children, &count) == 0) {
      return std::nullopt;
    }
    // Xlib hands over the child list along with the parent; it is unused here but still has to be
    // freed.
    if (children != nullptr) {
      XFree(children);
    }
    window = parent;
  }
  return std::nullopt;
}

std::string utf8_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string value;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes. A missing property, or one
  // of a type other than UTF8_STRING, leaves the value empty.
  if (XGetWindowProperty(display, window, intern(display, name), 0, 1024, False,
                         intern(display, "UTF8_STRING"), &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    if (format == 8) {
      value.assign(reinterpret_cast<const char*>(data), count);  // NOLINT
    }
    XFree(data);
  }
  return value;
}

std::optional<Window> active_window_id(Display* display) {
  const Window root = DefaultRootWindow(display);
  // A missing property and one holding None are treated alike: both fall through to the input
  // focus.
  if (const auto active =
          single_item_property(display, root, intern(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
      active && *active != None) {
    return static_cast<Window>(*active);
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // None and PointerRoot are special focus values rather than window ids, so there is nothing to
  // walk up from.
  if (focus == None || focus == PointerRoot) {
    return std::nullopt;
  }
  // The focus may sit on an inner window without WM_CLASS, so the search climbs to the ancestor
  // that has it.
  return client_of(display, focus);
}

// False for a window that is gone or not on screen (hidden, minimised):
// XWayland keeps naming the last active X11 window after it closed, while
// the focus has moved to a native Wayland application.
bool on_screen(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

}  // namespace

std::optional<ActiveWindow> active_window(Display* display) {
  const std::optional<Window> id = active_window_id(display);
  if (!id || !on_screen(display, *id)) {
    return std::nullopt;
  }
  ActiveWindow window;
  window.id = *id;
  XClassHint hint{};
  // A window without WM_CLASS is still reported, with both names empty.
  if (XGetClassHint(display, *id, &hint) != 0) {
    if (hint.res_name != nullptr) {
      window.instance = hint.res_name;
    }
    if (hint.res_class != nullptr) {
      window.app_class = hint.res_class;
    }
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  window.application_id = utf8_property(display, *id, "_GTK_APPLICATION_ID");
  if (const auto pid =
          single_item_property(display, *id, intern(display, "_NET_WM_PID"), XA_CARDINAL)) {
    window.pid = static_cast<pid_t>(*pid);
  }
  return window;
}

std::optional<ActiveWindow> foreign_active_window(Display* display) {
  std::optional<ActiveWindow> window = active_window(display);
  // An absent pid compares unequal to getpid(), so a window that does not state its process counts
  // as foreign.
  if (window && window->pid == getpid()) {
    return std::nullopt;
  }
  return window;
}

}  // namespace tobrin::platform::x11
