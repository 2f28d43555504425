// Resizing a window to a new height while it stays attached to its anchor:
// the bottom edge stays when the window sits above the anchor, the top edge
// otherwise, and the result is kept inside the work area. Shared by the card
// (margin 8) and the panel (margin 0).
#pragma once

#include "core/geometry/display_info.h"

namespace tobrin::geometry {

// `rect` is the window's present rectangle (x, y, width, old height). The
// margin is applied only when the work area is wider and taller than
// 2 × margin. When the new height does not fit, the top and left edges win.
Rect anchored_resize(const Rect& rect, bool above, const Rect& work_area, double new_height,
                     double margin);

}  // namespace tobrin::geometry
