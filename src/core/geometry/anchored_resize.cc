/*
 * Cuts the size to the margin-inset work area before clamping the position, because both clamps
 * rely on the reduced width and height.
 */
#include "core/geometry/anchored_resize.h"

#include <cmath>

namespace tobrin::geometry {

Rect anchored_resize(const Rect& rect, bool above, const Rect& work_area, double new_height,
                     double margin) {
  const Rect area = inset_area(work_area, margin);
  // A window at y 500, 200 high, resized to 300 gets y 400 when above, so its bottom stays at 700.
  double y = rect.y;
  if (above) {
    // The usable height is the inset area's height under the same condition.
    y = rect.y + rect.height - std::fmin(new_height, area.height);
  }
  const double width = std::fmin(rect.width, area.width);
  const double x = std::fmax(std::fmin(rect.x, area.x + area.width - width), area.x);
  const double height = std::fmin(new_height, area.height);
  y = std::fmax(std::fmin(y, area.y + area.height - height), area.y);
  return {x, y, width, height};
}

}  // namespace tobrin::geometry
