// Where the tray panel drops down: next to the tray icon on whichever side of
// the work area the icon sits, computed from the device-pixel values the tray
// and the desktop report.
#pragma once

#include <optional>
#include <span>

#include "core/geometry/display_info.h"

namespace tobrin::geometry {

inline constexpr double panel_width = 340;
inline constexpr double panel_half_width = 170;
inline constexpr double panel_gap = 6;
inline constexpr double panel_default_height = 420;
inline constexpr double panel_min_height = 160;
inline constexpr double panel_max_height = 640;

struct PanelPlacement {
  double x = 0;  // the panel's top left, points
  double y = 0;
  double height = 0;          // the width is always panel_width
  Rect icon_rect;             // points
  Display display;            // points; the display whose frame holds the icon's centre
  bool opened_above = false;  // the panel's top edge is above the icon's top edge

  bool operator==(const PanelPlacement&) const = default;
};

// The panel's place for an icon rectangle and the displays, both in device
// pixels, each display converted by its own scale. The first display (in the
// order given) whose frame holds the icon's centre is used; nullopt when none
// does, and the panel then stays where it was. The height is `panel_height`
// cut to the work area; the panel goes below an icon above the work area,
// above one below it, beside one left or right of it, and for an icon inside
// the work area below it on the upper half of the display and above it on the
// lower half; it is kept inside the work area vertically, the top edge winning.
// A NaN operand of a minimum or maximum is ignored.
std::optional<PanelPlacement> place_panel(const PixelRect& icon,
                                          std::span<const PixelDisplay> displays,
                                          double panel_height);

// A requested panel height clamped to 160..640.
double clamp_panel_height(double height);

// The window side of `fit_panel`, for a height already clamped and stored.
// With the display of the panel's last opening and the panel's present
// rectangle, the anchored resize (width 340, margin 0, bottom edge kept when
// opened above) within that display's work area, to be applied as size then
// position. Otherwise nullopt: only the size changes, to 340 × height.
std::optional<Rect> fit_panel_rect(double height, const std::optional<Display>& icon_display,
                                   bool opened_above, const Rect& window);

}  // namespace tobrin::geometry
