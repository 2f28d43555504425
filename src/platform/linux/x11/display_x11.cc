/*
 * Thin helpers over Xlib that turn its results into owned C++ values: a connection that closes
 * itself, strings copied out of Xlib's memory, and an optional for a property.
 */
#include "platform/linux/x11/display_x11.h"

#include <X11/Xlibint.h>

namespace tobrin::platform::x11 {

DisplayPtr open_display() {
  return DisplayPtr(XOpenDisplay(nullptr));
}

Atom intern(Display* display, const char* name) {
  // False makes the server create an atom that does not exist yet, so a name nobody has used still
  // gets an id.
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

std::optional<unsigned long> single_item_property(Display* display, Window window, Atom property,
                                                  Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type,
                                        &format, &count, &after, &data);
  std::optional<unsigned long> value;
  // When the property is missing or of another type the call can still return Success, so type,
  // format and count are checked before the data is read.
  if (status == Success && actual_type == type && format == 32 && count == 1 && data != nullptr) {
    value = *reinterpret_cast<unsigned long*>(data);  // NOLINT: format 32 is an array of long
  }
  if (data != nullptr) {
    XFree(data);
  }
  return value;
}

bool same_client(Display* display, XID a, XID b) {
  // The server gives every client the same resource mask; the bits above it
  // name the client.
  const XID mask = display->resource_mask;
  // With a mask of 0x1fffff, 0x2a00003 and 0x2a00010 both reduce to 0x2a00000 and match, while
  // 0x2c00001 reduces to 0x2c00000 and does not.
  return (a & ~mask) == (b & ~mask);
}

}  // namespace tobrin::platform::x11
