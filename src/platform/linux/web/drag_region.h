// Moving a frameless window by the page's drag handle: a left press on an
// element inside [data-drag-region] (not on a control) moves the window
// with the pointer until the button is let go, as a title bar would.
#pragma once

#include <webkit2/webkit2.h>

namespace tobrin::platform {

// The page side is a user script on `manager` that names such a press; the
// native side then takes the pointer and moves the window, when the press
// `view` received is still down. `view` must use `manager`.
void attach_drag_region(WebKitUserContentManager* manager, WebKitWebView* view);

}  // namespace tobrin::platform
