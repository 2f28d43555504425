// The one family of points, sizes, rectangles and displays, in two units:
// points (what the placement rules work in) and device pixels (what the
// desktop reports). The unit is part of the type, so a pixel value is never
// used as a point by mistake; to_points() in display_info.h converts.
//
// Global screen coordinates: origin at the top left of the main display,
// y growing downwards.
#pragma once

namespace tobrin::geometry {

struct InPoints {};
struct InPixels {};

template <class Unit>
struct BasicPoint {
  double x = 0;
  double y = 0;

  bool operator==(const BasicPoint&) const = default;
};

template <class Unit>
struct BasicSize {
  double width = 0;
  double height = 0;

  bool operator==(const BasicSize&) const = default;
};

template <class Unit>
struct BasicRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const BasicRect&) const = default;
};

// One display as the desktop lays it out.
template <class Unit>
struct BasicDisplay {
  BasicRect<Unit> frame;
  BasicRect<Unit> work_area;  // the frame without the panels and docks
  double scale = 1;           // device pixels per point

  bool operator==(const BasicDisplay&) const = default;
};

using Point = BasicPoint<InPoints>;
using Size = BasicSize<InPoints>;
using Rect = BasicRect<InPoints>;
using Display = BasicDisplay<InPoints>;

using PixelPoint = BasicPoint<InPixels>;
using PixelRect = BasicRect<InPixels>;
using PixelDisplay = BasicDisplay<InPixels>;

}  // namespace tobrin::geometry
