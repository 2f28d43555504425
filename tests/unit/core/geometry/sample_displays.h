// Displays the geometry tests share, in points.
#pragma once

#include "core/geometry/display_info.h"

namespace tobrin::geometry::samples {

// 1440 × 900 with a 25-point menu bar on top. Card area: (8, 33) to (1432, 892).
inline const Display main_display{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1};
// A second display to the left of the main one. Card area: (-1912, 8) to (-8, 1032).
inline const Display left_display{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1};
// A display whose work area is only 300 points high. Card area: (8, 8) to (792, 292).
inline const Display low_display{{0, 0, 800, 300}, {0, 0, 800, 300}, 1};

}  // namespace tobrin::geometry::samples
