/*
 * Checks where the tray panel opens, how its height is limited, and how an open panel is resized.
 * Placement takes the icon and the displays in device pixels, picks the display by the icon's
 * centre, and answers in points with the converted icon, that display and the side it opened on. A
 * later resize works in points from the display and that side, and keeps the matching edge still.
 * In the examples the panel is 340 wide, 6 away from the icon or bar, and may touch the work
 * area's edges.
 */
#include "core/geometry/panel_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "printers.h"

namespace tobrin::geometry {
namespace {

// Device pixels, as the desktop reports them.
const PixelDisplay top_bar{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1};
// At scale 2 this is the same desktop as top_bar once converted, so both must give the same
// position.
const PixelDisplay top_bar_at_two{{0, 0, 2880, 1800}, {0, 50, 2880, 1750}, 2};
const PixelDisplay bottom_bar{{0, 0, 1440, 900}, {0, 0, 1440, 860}, 1};
const PixelDisplay left_bar{{0, 0, 1440, 900}, {40, 0, 1400, 900}, 1};
const PixelDisplay right_bar{{0, 0, 1440, 900}, {0, 0, 1400, 900}, 1};
const PixelDisplay no_bar{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 1};
const PixelDisplay low_work_area{{0, 0, 1440, 900}, {0, 25, 1440, 300}, 1};
const PixelDisplay left_of_main{{-1920, 0, 1920, 1080}, {-1920, 30, 1920, 1050}, 1};
// Converts to the same frame and work area in points as left_of_main.
const PixelDisplay left_of_main_at_two{{-3840, 0, 3840, 2160}, {-3840, 60, 3840, 2100}, 2};

Display points(const PixelDisplay& d) {
  return to_points(d);
}

// The displays and the icon are in device pixels; the height and the expected placement are in
// points.
struct PanelCase {
  const char* what;
  std::vector<PixelDisplay> displays;
  PixelRect icon;
  double panel_height;
  PanelPlacement expected;
};

// The gap counts from whichever is further in, the icon's edge or the work area's edge. In the top
// bar the icon ends at 24 but the area starts at 25, so the panel opens at 25 + 6 = 31; with no
// bar, an icon ending at 124 gives 130. Upwards from the bottom bar it is 860 - 6 - 420 = 434.
TEST(PlacePanel, Examples) {
  // Across, the panel is centred and then held inside: 1200 + 12 - 170 = 1042, while an icon at
  // 1396 would give 1238 and is pulled back to 1440 - 340 = 1100. Beside a left bar, x is 40 + 6 =
  // 46 and y is 412 - 210 = 202. Side placements also carry true in the last field, whichever half
  // the icon is in.
  const PanelCase cases[] = {
      {"icon in the top bar: centred under it, 6 below",
       {top_bar},
       {1200, 0, 24, 24},
       420,
       {1042, 31, 420, {1200, 0, 24, 24}, points(top_bar), false}},
      {"the same at scale factor 2 in device pixels",
       {top_bar_at_two},
       {2400, 0, 48, 48},
       420,
       {1042, 31, 420, {1200, 0, 24, 24}, points(top_bar_at_two), false}},
      {"icon 20 points from the right edge: right edges aligned",
       {top_bar},
       {1396, 0, 24, 24},
       420,
       {1100, 31, 420, {1396, 0, 24, 24}, points(top_bar), false}},
      {"icon at the left edge: left edges aligned",
       {top_bar},
       {4, 0, 24, 24},
       420,
       {0, 31, 420, {4, 0, 24, 24}, points(top_bar), false}},
      {"work area lower than the stored height: as tall as it, at its top",
       {low_work_area},
       {1200, 0, 24, 24},
       420,
       {1042, 25, 300, {1200, 0, 24, 24}, points(low_work_area), false}},
      {"a reported content height of 500 is used",
       {top_bar},
       {1200, 0, 24, 24},
       500,
       {1042, 31, 500, {1200, 0, 24, 24}, points(top_bar), false}},
      {"icon in a bottom bar: above it",
       {bottom_bar},
       {1200, 870, 24, 24},
       420,
       {1042, 434, 420, {1200, 870, 24, 24}, points(bottom_bar), true}},
      {"icon in a left bar: beside it, vertically centred",
       {left_bar},
       {8, 400, 24, 24},
       420,
       {46, 202, 420, {8, 400, 24, 24}, points(left_bar), true}},
      {"icon in a right bar: beside it, vertically centred",
       {right_bar},
       {1408, 400, 24, 24},
       420,
       {1054, 202, 420, {1408, 400, 24, 24}, points(right_bar), true}},
      {"icon in a left bar near the bottom: kept inside",
       {left_bar},
       {8, 860, 24, 24},
       420,
       {46, 480, 420, {8, 860, 24, 24}, points(left_bar), true}},
      {"icon inside the work area, upper half: below it",
       {no_bar},
       {700, 100, 24, 24},
       420,
       {542, 130, 420, {700, 100, 24, 24}, points(no_bar), false}},
      {"icon inside the work area, lower half: above it",
       {no_bar},
       {700, 800, 24, 24},
       420,
       {542, 374, 420, {700, 800, 24, 24}, points(no_bar), true}},
      {"icon on a display left of the main one",
       {top_bar, left_of_main},
       {-300, 3, 24, 24},
       420,
       {-458, 36, 420, {-300, 3, 24, 24}, points(left_of_main), false}},
      {"left display at scale 2: converted by its own scale",
       {top_bar, left_of_main_at_two},
       {-600, 6, 48, 48},
       420,
       {-458, 36, 420, {-300, 3, 24, 24}, points(left_of_main_at_two), false}},
      {"centre on the shared edge: the display whose left edge it is",
       {left_of_main, top_bar},
       {-12, 0, 24, 24},
       420,
       {0, 31, 420, {-12, 0, 24, 24}, points(top_bar), false}},
      {"a height that is not a number is ignored by the minimum",
       {top_bar},
       {1200, 0, 24, 24},
       std::numeric_limits<double>::quiet_NaN(),
       {1042, 25, 875, {1200, 0, 24, 24}, points(top_bar), false}},
  };
  for (const PanelCase& c : cases) {
    EXPECT_EQ(place_panel(c.icon, c.displays, c.panel_height), c.expected) << c.what;
  }
}

TEST(PlacePanel, IconOnNoDisplayLeavesThePanelWhereItWas) {
  // Unlike display_for_point, there is no fallback to the nearest display: an icon centre outside
  // the frames gives no placement.
  EXPECT_EQ(place_panel({5000, 5000, 24, 24}, std::vector{top_bar, left_of_main}, 420),
            std::nullopt);
  EXPECT_EQ(place_panel({1200, 0, 24, 24}, {}, 420), std::nullopt);
}

TEST(ClampPanelHeight, KeepsThePanelBetween160And640) {
  const std::pair<double, double> cases[] = {
      {100, 160}, {160, 160}, {500, 500}, {640, 640}, {1000, 640}};
  for (const auto& [requested, expected] : cases) {
    EXPECT_EQ(clamp_panel_height(requested), expected) << requested;
  }
}

TEST(FitPanelRect, AnchoredResizeWithoutMargin) {
  struct Case {
    const char* what;
    Display display;
    double height;
    bool opened_above;
    Rect window;
    Rect expected;
  };
  // Opened above, the bottom edge is the fixed one: 434 + 420 = 854, so a height of 500 starts at
  // 354 and 160 at 694. Staying inside the work area comes before the fixed edge: 400 + 640 passes
  // 900, so the top moves up to 260. The x and the width come from the window unchanged.
  const Case cases[] = {
      {"opened below: the top edge stays",
       points(top_bar),
       500,
       false,
       {1042, 31, 340, 420},
       {1042, 31, 340, 500}},
      {"opened below, shrinking",
       points(top_bar),
       160,
       false,
       {1042, 31, 340, 420},
       {1042, 31, 340, 160}},
      {"opened above: the bottom edge stays",
       points(bottom_bar),
       500,
       true,
       {1042, 434, 340, 420},
       {1042, 354, 340, 500}},
      {"opened above, shrinking",
       points(bottom_bar),
       160,
       true,
       {1042, 434, 340, 420},
       {1042, 694, 340, 160}},
      {"taller than the work area: as tall as it, at its top",
       points(low_work_area),
       640,
       false,
       {1042, 31, 340, 300},
       {1042, 25, 340, 300}},
      {"near the bottom: pushed up inside",
       points(top_bar),
       640,
       false,
       {1042, 400, 340, 420},
       {1042, 260, 340, 640}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_panel_rect(c.height, c.display, c.opened_above, c.window), c.expected) << c.what;
  }
}

TEST(FitPanelRect, WithoutALastOpeningOnlyTheSizeChanges) {
  // With no display there is no work area to hold the panel in, so no rectangle is returned even
  // though the window's own is known.
  EXPECT_EQ(fit_panel_rect(500, std::nullopt, false, {1042, 31, 340, 420}), std::nullopt);
}

}  // namespace
}  // namespace tobrin::geometry
