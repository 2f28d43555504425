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

// A property holding one 32-bit item of `type` (a window, a cardinal), or
// nothing when it is missing or of another shape.
std::optional<unsigned long> single_item_property(Display* display, Window window, Atom property,
                                                  Atom type);

// True when both resources were created by the same X client (application).
bool same_client(Display* display, XID a, XID b);

}  // namespace tobrin::platform::x11
