// Owning pointers for WebKitGTK's reference-counted boxed types, next to the
// GObject ones in glib_ptr.h.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {

template <>
struct GlibFree<WebKitUserScript> {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

}  // namespace tobrin::platform
