/*
 * Places the fixed-width panel by its tray icon and later refits its height. place_panel tries the
 * icon against each display in turn, and its result carries the display and the side opened on.
 * fit_panel_rect needs both again to keep the right edge in place.
 */
#include "core/geometry/panel_placement.h"

#include <cmath>

#include "core/geometry/anchored_resize.h"

namespace tobrin::geometry {
std::optional<PanelPlacement> place_panel(const PixelRect& icon,
                                          std::span<const PixelDisplay> displays,
                                          double panel_height) {
  // std::fmin and std::fmax ignore an operand that is not a number, as the
  // placement wants.
  for (const PixelDisplay& reported : displays) {
    const Display display = to_points(reported);
    // The icon is converted anew for each display, since its position in points depends on the
    // scale being tried.
    const Rect a = to_points(icon, reported.scale);
    const Point c = center_of(a);
    if (!contains(display.frame, c)) {
      continue;
    }
    const Rect& f = display.frame;
    const Rect& w = display.work_area;
    const double right = w.x + w.width;
    const double bottom = w.y + w.height;
    const double h = std::fmin(panel_height, w.height);
    const double centred = std::fmax(std::fmin(c.x - panel_half_width, right - panel_width), w.x);
    // Measured from whichever edge is lower, so the gap clears both: an icon ending at 24 over a
    // work area starting at 25 gives 31.
    const double below_icon = std::fmax(a.y + a.height, w.y) + panel_gap;
    const double above_icon = std::fmin(a.y, bottom) - panel_gap - h;

    double x = centred;
    double y = 0;
    // Vertical tests come first, so an icon outside a corner gets the panel below or above it, not
    // beside it.
    if (c.y < w.y) {
      y = below_icon;
    } else if (c.y >= bottom) {
      y = above_icon;
    } else if (c.x < w.x) {
      x = std::fmax(std::fmin(std::fmax(a.x + a.width, w.x) + panel_gap, right - panel_width), w.x);
      y = c.y - h / 2;
    } else if (c.x >= right) {
      x = std::fmax(std::fmin(std::fmin(a.x, right) - panel_gap - panel_width, right - panel_width),
                    w.x);
      y = c.y - h / 2;
    } else {
      y = c.y < f.y + f.height / 2 ? below_icon : above_icon;
    }
    y = std::fmax(std::fmin(y, bottom - h), w.y);
    // The side is read from the clamped y, so a panel centred beside the icon also counts as above
    // when its top is higher.
    return PanelPlacement{x, y, h, a, display, a.y > y};
  }
  return std::nullopt;
}

double clamp_panel_height(double height) {
  // A NaN height becomes 160, because fmax returns its other operand.
  return std::fmin(std::fmax(height, panel_min_height), panel_max_height);
}

std::optional<Rect> fit_panel_rect(double height, const std::optional<Display>& icon_display,
                                   bool opened_above, const Rect& window) {
  if (!icon_display) {
    return std::nullopt;
  }
  return anchored_resize({window.x, window.y, panel_width, window.height}, opened_above,
                         icon_display->work_area, height, 0);
}

}  // namespace tobrin::geometry
