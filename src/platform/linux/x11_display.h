// A private X11 connection for work off the GTK main thread. Every capture
// opens its own, so no Xlib state is shared between threads.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

namespace tobrin::platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The display of $DISPLAY, or null when there is none.
DisplayPtr open_display();

Atom intern(Display* display, const char* name);
std::string atom_name(Display* display, Atom atom);

// True when both resources were created by the same X client (application).
bool same_client(Display* display, XID a, XID b);

}  // namespace tobrin::platform::x11
