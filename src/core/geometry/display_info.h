// Displays in points, converted from the device pixels the desktop reports,
// and the rule that picks the display for a point.
//
// Points: global screen coordinates with the origin at the top left of the
// main display and y growing downwards.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/geometry/geometry.h"

namespace tobrin::geometry {

// A scale that is not a positive finite number counts as 1, so a broken report
// cannot turn every coordinate into infinity or NaN.
double usable_scale(double scale);

// Divides by usable_scale(scale).
Rect to_points(const PixelRect& rect, double scale);
// Each display by its own scale factor; the scale itself is kept as reported
// when usable, else 1.
Display to_points(const PixelDisplay& display);
std::vector<Display> to_points(std::span<const PixelDisplay> displays);
// A rectangle on the desktop, by the scale of the display under its centre
// (display_for_point in device pixels); scale 1 without displays.
Rect to_points(const PixelRect& rect, std::span<const PixelDisplay> displays);

Point center_of(const Rect& rect);

// Left and top edges inside, right and bottom edges outside.
bool contains(const Rect& rect, Point point);

// Euclidean distance from the point to the rectangle, 0 inside.
double distance_to(const Rect& rect, Point point);

// The first display whose frame contains the point; when none does, the
// display nearest to it (the earlier one on equal distances). nullopt only for
// an empty list.
std::optional<Display> display_for_point(std::span<const Display> displays, Point point);

// `rect` shrunk by `margin` on every side when its width and height are both
// greater than 2 × margin; otherwise `rect` itself.
Rect inset_area(const Rect& rect, double margin);

}  // namespace tobrin::geometry
