// The displays and the mouse pointer as GDK sees them, in device pixels.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "core/geometry/geometry.h"

namespace tobrin::platform {

// Every monitor with its frame, work area and scale.
std::vector<geometry::PixelDisplay> gdk_displays(GdkDisplay* display);
// The pointer's position; nothing when the display has no pointer.
std::optional<geometry::PixelPoint> gdk_pointer_position(GdkDisplay* display);
// The primary monitor's scale (the first monitor's without a primary one).
std::optional<double> gdk_main_display_scale(GdkDisplay* display);

}  // namespace tobrin::platform
