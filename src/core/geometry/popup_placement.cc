/*
 * Places the card against an anchor and later changes its height while keeping the side it opened
 * on. The anchor's centre selects the display, and the resulting placement comes back to
 * fit_popup_height as `stored`. A window found away from that position loses the remembered side
 * and grows downwards from where it is.
 */
#include "core/geometry/popup_placement.h"

#include <cmath>

#include "core/geometry/anchored_resize.h"

namespace tobrin::geometry {

std::optional<Anchor> popup_anchor(const std::optional<Rect>& bounds,
                                   const std::optional<PixelPoint>& pointer,
                                   const std::optional<double>& main_scale) {
  if (bounds) {
    return Anchor{*bounds, AnchorMode::selection};
  }
  if (!pointer) {
    return std::nullopt;
  }
  // Only the pointer is divided, as bounds are already in points: pixel 300 at scale 2 becomes
  // 150.
  const double scale = usable_scale(main_scale.value_or(1.0));
  return Anchor{{pointer->x / scale, pointer->y / scale, 0, 0}, AnchorMode::pointer};
}

std::optional<Anchor> centre_anchor(std::span<const Display> displays) {
  if (displays.empty()) {
    return std::nullopt;
  }
  return Anchor{displays.front().work_area, AnchorMode::centre};
}

double popup_start_height(const std::optional<double>& present_height) {
  // Too small a height falls back to the default instead of the minimum: 100 gives 420, 130 stays
  // 130, 700 gives 620. NaN fails the comparison and also gives 420.
  if (present_height && *present_height >= popup_min_height) {
    return std::fmin(*present_height, popup_max_height);
  }
  return popup_default_height;
}

std::optional<PopupPlacement> place_popup(std::span<const Display> displays, const Anchor& anchor,
                                          const std::optional<double>& present_height) {
  const std::optional<Display> display = display_for_point(displays, center_of(anchor.rect));
  if (!display) {
    return std::nullopt;
  }
  const Rect area = inset_area(display->work_area, popup_margin);
  const double right = area.x + area.width;
  const double bottom = area.y + area.height;
  const double width = std::fmin(popup_width, area.width);
  // The height is final before a side is chosen, since both the fit below and the position above
  // depend on it.
  const double height = std::fmin(popup_start_height(present_height), area.height);

  const Rect& a = anchor.rect;
  if (anchor.mode == AnchorMode::centre) {
    const double cx = a.x + a.width / 2;
    const double cy = a.y + a.height / 2;
    const double x = std::fmax(std::fmin(cx - width / 2, right - width), area.x);
    const double y = std::fmax(std::fmin(cy - height / 2, bottom - height), area.y);
    return PopupPlacement{*display, {x, y, width, height}, false};
  }
  double x = a.x;
  if (anchor.mode == AnchorMode::pointer) {
    x = a.x + a.width + popup_gap;
    // With the right limit at 1912, a pointer at 1800 would end the card at 2172, so it flips to
    // 1800 - 12 - 360 = 1428.
    if (x + width > right) {
      x = a.x - popup_gap - width;
    }
  }

  const double below = a.y + a.height + popup_gap;
  const double up = a.y - popup_gap - height;
  double y = below;
  bool above = false;
  // With the bottom at 1072, a selection at y 700, 20 high, puts a 420-high card at 732..1152,
  // which is too low; above it starts at 268.
  if (below + height > bottom) {
    if (up >= area.y) {
      y = up;
      above = true;
    } else {
      // Neither side fits, so the roomier one is taken and a tie stays below. The clamp further
      // down then pushes the card back over the gap or the anchor.
      const double room_below = bottom - below;
      const double room_above = a.y - popup_gap - area.y;
      if (room_below < room_above) {
        y = up;
        above = true;
      }
    }
  }

  x = std::fmax(std::fmin(x, right - width), area.x);
  y = std::fmax(std::fmin(y, bottom - height), area.y);
  return PopupPlacement{*display, {x, y, width, height}, above};
}

double clamp_popup_height(double height) {
  return std::fmin(std::fmax(height, popup_min_height), popup_max_height);
}

PopupFit fit_popup_height(double requested_height, const std::optional<PopupPlacement>& stored,
                          const std::optional<Rect>& window, std::span<const Display> displays) {
  const double height = clamp_popup_height(requested_height);
  // The zero position is never applied: an empty placement means the window is not moved.
  const PopupFit size_only{{0, 0, popup_width, height}, std::nullopt};
  if (!window) {
    return size_only;
  }

  Display display;
  Rect start{window->x, window->y, popup_width, window->height};
  bool above = false;
  const std::optional<Display> under_window = display_for_point(displays, center_of(*window));
  if (stored) {
    // Each axis is compared by itself, and a difference of exactly 2 still counts as unmoved.
    const bool moved = std::fabs(window->x - stored->rect.x) > popup_moved_threshold ||
                       std::fabs(window->y - stored->rect.y) > popup_moved_threshold;
    if (moved) {
      display = under_window.value_or(stored->display);
    } else {
      display = stored->display;
      // Starting from the stored rectangle, not the window's reading, keeps small position
      // differences from adding up over repeated fits.
      start = {stored->rect.x, stored->rect.y, popup_width, stored->rect.height};
      above = stored->above;
    }
  } else if (under_window) {
    display = *under_window;
  } else {
    return size_only;
  }

  // The start height matters only when above: y 268 and height 420 hold the bottom at 688, so a
  // new height of 300 gives y 388.
  const Rect rect = anchored_resize(start, above, display.work_area, height, popup_margin);
  return PopupFit{rect, PopupPlacement{display, rect, above}};
}

}  // namespace tobrin::geometry
