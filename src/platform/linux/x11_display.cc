#include "platform/linux/x11_display.h"

#include <X11/Xlibint.h>

namespace tobrin::platform::x11 {

DisplayPtr open_display() {
  return DisplayPtr(XOpenDisplay(nullptr));
}

Atom intern(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

std::string atom_name(Display* display, Atom atom) {
  if (atom == None) {
    return {};
  }
  char* name = XGetAtomName(display, atom);
  if (name == nullptr) {
    return {};
  }
  std::string result(name);
  XFree(name);
  return result;
}

bool same_client(Display* display, XID a, XID b) {
  // The server gives every client the same resource mask; the bits above it
  // name the client.
  const XID mask = display->resource_mask;
  return (a & ~mask) == (b & ~mask);
}

}  // namespace tobrin::platform::x11
