/*
 * Converts device-pixel rectangles and displays to points and finds the display a point belongs
 * to. Conversions divide by usable_scale, so a zero or NaN scale never becomes the divisor. A lone
 * rectangle needs the display lookup first, since its scale comes from the display it lies on.
 */
#include "core/geometry/display_info.h"

#include <cmath>
#include <limits>

namespace tobrin::geometry {

double usable_scale(double scale) {
  return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

Rect to_points(const PixelRect& rect, double scale) {
  const double s = 1.0 / usable_scale(scale);
  return {rect.x * s, rect.y * s, rect.width * s, rect.height * s};
}

Display to_points(const PixelDisplay& display) {
  return {to_points(display.frame, display.scale), to_points(display.work_area, display.scale),
          usable_scale(display.scale)};
}

std::vector<Display> to_points(std::span<const PixelDisplay> displays) {
  std::vector<Display> result;
  result.reserve(displays.size());
  for (const PixelDisplay& display : displays) {
    result.push_back(to_points(display));
  }
  return result;
}

Rect to_points(const PixelRect& rect, std::span<const PixelDisplay> displays) {
  // Picked in device pixels, where the rectangle and the frames share a unit.
  std::vector<Display> in_pixels;
  in_pixels.reserve(displays.size());
  for (const PixelDisplay& display : displays) {
    const auto& f = display.frame;
    // Pixel values go into the point type unconverted, only so that display_for_point can compare
    // them. The work area stays empty because that lookup reads the frame alone.
    in_pixels.push_back({{f.x, f.y, f.width, f.height}, {}, display.scale});
  }
  const auto on =
      display_for_point(in_pixels, {rect.x + (rect.width / 2), rect.y + (rect.height / 2)});
  return to_points(rect, on ? on->scale : 1.0);
}

Point center_of(const Rect& rect) {
  return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

bool contains(const Rect& rect, Point point) {
  return rect.x <= point.x && point.x < rect.x + rect.width && rect.y <= point.y &&
         point.y < rect.y + rect.height;
}

double distance_to(const Rect& rect, Point point) {
  // Left of the rectangle the first difference is positive, right of it the second: for x 100,
  // width 50 and a point at 170 they are -70 and 20, giving 20.
  const double dx = std::fmax(std::fmax(rect.x - point.x, point.x - (rect.x + rect.width)), 0.0);
  const double dy = std::fmax(std::fmax(rect.y - point.y, point.y - (rect.y + rect.height)), 0.0);
  return std::hypot(dx, dy);
}

std::optional<Display> display_for_point(std::span<const Display> displays, Point point) {
  // Containment is tried before distance because a shared edge is at distance 0 from both
  // neighbours: with frames 0..1920 and 1920..3840, x 1920 belongs to the second.
  for (const Display& display : displays) {
    if (contains(display.frame, point)) {
      return display;
    }
  }
  // The null test in the loop accepts the first display even at a NaN or infinite distance, so a
  // non-empty list gives an answer.
  const Display* nearest = nullptr;
  double nearest_distance = std::numeric_limits<double>::infinity();
  for (const Display& display : displays) {
    const double distance = distance_to(display.frame, point);
    // Strictly nearer only, so the earlier display wins a tie.
    if (nearest == nullptr || distance < nearest_distance) {
      nearest = &display;
      nearest_distance = distance;
    }
  }
  if (nearest == nullptr) {
    return std::nullopt;
  }
  return *nearest;
}

Rect inset_area(const Rect& rect, double margin) {
  // The strict test keeps the inset sides above zero: with margin 8, an area 16 wide is returned
  // whole.
  if (rect.width > 2 * margin && rect.height > 2 * margin) {
    return {rect.x + margin, rect.y + margin, rect.width - 2 * margin, rect.height - 2 * margin};
  }
  return rect;
}

}  // namespace tobrin::geometry
