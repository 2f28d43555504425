/*
 * Checks the conversion of reported displays from device pixels to points, the choice of a display
 * for a point, and the rectangle helpers for distance and margin. A point that lies in no frame
 * goes to the display at the smallest distance, so the distance rule backs the choice. Results are
 * compared as exact doubles, which is why the inputs divide evenly.
 */
#include "core/geometry/display_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "printers.h"
#include "sample_displays.h"

namespace tobrin::geometry {
namespace {

using samples::left_display;
using samples::main_display;

TEST(ToPoints, DividesEveryValueByTheDisplaysOwnScale) {
  // Displays that touch in pixels may leave a gap in points: the third one starts at 2880 / 1.5 =
  // 1920, while the first now ends at 2880 / 2 = 1440.
  const std::vector<PixelDisplay> reported{
      {{0, 0, 2880, 1800}, {0, 50, 2880, 1750}, 2},
      {{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1},
      {{2880, 0, 3840, 2160}, {2880, 0, 3840, 2160}, 1.5},
  };
  const std::vector<Display> expected{
      {main_display.frame, main_display.work_area, 2},
      left_display,
      {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 1.5},
  };
  EXPECT_EQ(to_points(reported), expected);
}

TEST(ToPoints, UnusableScaleCountsAsOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The returned scale must become 1 too, not just be skipped in the division; a NaN kept there
  // would never compare equal.
  for (double scale : {0.0, -2.0, nan, inf}) {
    const Display display = to_points(PixelDisplay{{0, 0, 800, 600}, {0, 0, 800, 580}, scale});
    EXPECT_EQ(display, (Display{{0, 0, 800, 600}, {0, 0, 800, 580}, 1})) << scale;
  }
}

TEST(DisplayForPoint, PicksTheContainingOrElseTheNearestDisplay) {
  // The left display first, so the shared edge at x 0 shows which side owns it.
  const std::vector<Display> displays{left_display, main_display};
  struct Case {
    const char* what;
    Point point;
    const Display* expected;
  };
  // A frame owns its left and top edges but not its right and bottom ones. From {-10, 1100} the
  // left display is 20 away and the main one about 200, being 10 across and 200 down.
  const Case cases[] = {
      {"inside the main display", {700, 400}, &main_display},
      {"left display, negative x", {-500, 300}, &left_display},
      {"shared edge belongs to the display on its right", {0, 300}, &main_display},
      {"bottom edge is outside; nearest is the left display", {-100, 1080}, &left_display},
      {"below the main display, nearer to it", {700, 1000}, &main_display},
      {"far left of everything", {-5000, 500}, &left_display},
      {"below both, nearer to the left one", {-10, 1100}, &left_display},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_for_point(displays, c.point), *c.expected) << c.what;
  }
}

TEST(DisplayForPoint, EarlierDisplayWinsEqualDistances) {
  const Display upper{{0, 0, 100, 100}, {0, 0, 100, 100}, 1};
  const Display lower{{0, 200, 100, 100}, {0, 200, 100, 100}, 1};
  const std::vector<Display> upper_first{upper, lower};
  const std::vector<Display> lower_first{lower, upper};
  // The point is 50 from both frames, so list order alone decides.
  EXPECT_EQ(display_for_point(upper_first, {50, 150}), upper);
  EXPECT_EQ(display_for_point(lower_first, {50, 150}), lower);
}

TEST(DisplayForPoint, NoDisplaysNoAnswer) {
  EXPECT_EQ(display_for_point({}, {0, 0}), std::nullopt);
}

TEST(DistanceTo, IsEuclideanAndZeroInside) {
  const Rect rect{0, 0, 100, 50};
  EXPECT_EQ(distance_to(rect, {50, 25}), 0);
  EXPECT_EQ(distance_to(rect, {130, 25}), 30);
  // 3 across and 4 down give 5; corners are not measured per axis.
  EXPECT_EQ(distance_to(rect, {103, 54}), 5);
  EXPECT_EQ(distance_to(rect, {-6, -8}), 10);
}

TEST(InsetArea, ShrinksOnlyWhenBothSidesExceedTwiceTheMargin) {
  EXPECT_EQ(inset_area({0, 25, 1440, 875}, 8), (Rect{8, 33, 1424, 859}));
  // A side of 16 is not more than 2 × 8, so neither axis is inset, even though the other side has
  // room. At 17 the inset applies and leaves 1.
  EXPECT_EQ(inset_area({0, 0, 16, 500}, 8), (Rect{0, 0, 16, 500}));
  EXPECT_EQ(inset_area({0, 0, 500, 16}, 8), (Rect{0, 0, 500, 16}));
  EXPECT_EQ(inset_area({0, 0, 17, 17}, 8), (Rect{8, 8, 1, 1}));
  EXPECT_EQ(inset_area({5, 5, 300, 200}, 0), (Rect{5, 5, 300, 200}));
}

}  // namespace
}  // namespace tobrin::geometry
