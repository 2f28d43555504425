// Readable failure messages for the geometry records. GoogleTest looks the
// printers up by the name PrintTo.
#pragma once

#include <ostream>

#include "core/geometry/display_info.h"
#include "core/geometry/panel_placement.h"
#include "core/geometry/popup_placement.h"

// NOLINTBEGIN(readability-identifier-naming)
namespace tobrin::geometry {
// Streams rectangles, displays and placements as one-line text for failed assertions. The printers
// of the larger records call the ones for the records nested in them, so a placement's message
// also carries the frame, work area and scale of its display. A rectangle at 0, 25 that measures
// 1440 by 875 prints as (0, 25, 1440 x 875).
template <class Unit>
void PrintTo(const BasicRect<Unit>& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
// Not a template, so it needs inline: several test files may include this header.
inline void PrintTo(const Display& d, std::ostream* os) {
  *os << "{frame ";
  PrintTo(d.frame, os);
  *os << " work ";
  PrintTo(d.work_area, os);
  *os << " scale " << d.scale << "}";
}
inline void PrintTo(const PopupPlacement& p, std::ostream* os) {
  *os << "{rect ";
  PrintTo(p.rect, os);
  *os << (p.above ? " above" : " below") << " on ";
  PrintTo(p.display, os);
  *os << "}";
}
inline void PrintTo(const PanelPlacement& p, std::ostream* os) {
  *os << "{x " << p.x << " y " << p.y << " h " << p.height << " icon ";
  PrintTo(p.icon_rect, os);
  *os << (p.opened_above ? " above" : " below") << " on ";
  PrintTo(p.display, os);
  *os << "}";
}
}  // namespace tobrin::geometry
// NOLINTEND(readability-identifier-naming)
