// Displays in points, converted from the device pixels the desktop reports,
// and the rule that picks the display for a point.
//
// Points: global screen coordinates with the origin at the top left of the
// main display and y growing downwards. Rectangles reuse capture::ScreenRect.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/capture/capture.h"

namespace tobrin::geometry {

using capture::ScreenRect;

// Device-pixel values as the window layer reports them; kept as separate types
// so a pixel value is never used as a point by mistake.
struct PixelPoint {
  double x = 0;
  double y = 0;
};

struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct PixelDisplay {
  PixelRect frame;
  PixelRect work_area;
  double scale = 1;  // device pixels per point
};

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

// One display in points.
struct DisplayInfo {
  ScreenRect frame;
  ScreenRect work_area;  // the frame without the panels and docks
  double scale = 1;      // device pixels per point

  bool operator==(const DisplayInfo&) const = default;
};

// Copies of the window layer's own records (any type with the same field
// names), so the core needs none of its headers.
template <class Rect>
PixelRect pixel_rect(const Rect& rect) {
  return {rect.x, rect.y, rect.width, rect.height};
}
template <class Display>
PixelDisplay pixel_display(const Display& display) {
  return {pixel_rect(display.frame), pixel_rect(display.work_area), display.scale};
}

// A scale that is not a positive finite number counts as 1, so a broken report
// cannot turn every coordinate into infinity or NaN.
double usable_scale(double scale);

// Divides by usable_scale(scale).
ScreenRect to_points(const PixelRect& rect, double scale);
// Each display by its own scale factor; the scale itself is kept as reported
// when usable, else 1.
DisplayInfo to_points(const PixelDisplay& display);
std::vector<DisplayInfo> to_points(std::span<const PixelDisplay> displays);

Point center_of(const ScreenRect& rect);

// Left and top edges inside, right and bottom edges outside.
bool contains(const ScreenRect& rect, Point point);

// Euclidean distance from the point to the rectangle, 0 inside.
double distance_to(const ScreenRect& rect, Point point);

// The first display whose frame contains the point; when none does, the
// display nearest to it (the earlier one on equal distances). nullopt only for
// an empty list.
std::optional<DisplayInfo> display_for_point(std::span<const DisplayInfo> displays, Point point);

// `rect` shrunk by `margin` on every side when its width and height are both
// greater than 2 × margin; otherwise `rect` itself.
ScreenRect inset_area(const ScreenRect& rect, double margin);

}  // namespace tobrin::geometry
