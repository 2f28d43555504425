// Moving a frameless window by the page's drag handle: a left press on an
// element inside [data-drag-region] (not on a control) asks the window
// manager to move the window, as a title bar would.
#pragma once

#include <webkit2/webkit2.h>

namespace tobrin::platform {

// The page side is a user script on `manager` that names such a press; the
// native side starts the move from the press `view` received, while the
// button is still down. `view` must use `manager`.
void attach_drag_region(WebKitUserContentManager* manager, WebKitWebView* view);

}  // namespace tobrin::platform
