/*
 * Checks where the popup card first appears. An anchor comes from the selection's bounds, else
 * from the pointer, else from the middle of the main display; placing it picks a display by the
 * anchor's centre and answers with that display, the card's rectangle and whether it sits above.
 * Cards are 360 wide and 420 high by default, stand 12 away from a selection or pointer, and keep
 * 8 inside the work area where it is large enough. Positions are in points; device pixels are
 * converted before placing.
 */
#include "core/geometry/popup_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "printers.h"
#include "sample_displays.h"

namespace tobrin::geometry {
namespace {

using samples::left_display;
using samples::low_display;
using samples::main_display;

Anchor selection(double x, double y, double w, double h) {
  return {{x, y, w, h}, AnchorMode::selection};
}
// A pointer anchor has no size, so its centre is the point itself.
Anchor pointer(double x, double y) {
  return {{x, y, 0, 0}, AnchorMode::pointer};
}

// Without a present height the card opens at 420.
struct PlaceCase {
  const char* what;
  std::vector<Display> displays;
  Anchor anchor;
  std::optional<double> present_height;
  PopupPlacement expected;
};

// Below is tried first: 200 + 20 + 12 = 232. At y 850 the card would pass the usable bottom of
// 892, so it goes above, at 850 - 12 - 420 = 418. With y 465 that gives exactly 33, the usable
// top, and still counts as room. Across, a selection's card starts at its left edge and is then
// held between 8 and 1432, while a pointer's card changes sides: 1312 + 360 passes 1432, so it
// starts at 1300 - 12 - 360 = 928.
TEST(PlacePopup, Examples) {
  const std::vector<Display> both{main_display, left_display};
  // When neither side has room for the card, the larger side wins and the card is pushed inside,
  // even over the selection. On the low display, usable from 8 to 292, a selection from 100 to 120
  // leaves 80 above and 160 below, so below wins; the point at 150 leaves 130 on both sides, and
  // the tie goes below. The height is cut to the area's 284, not to the room on that side. In the
  // 16 high area no margin is taken, and the width shrinks to 200 too.
  const PlaceCase cases[] = {
      {"selection with room below: below it, left edges aligned",
       both,
       selection(300, 200, 80, 20),
       std::nullopt,
       {main_display, {300, 232, 360, 420}, false}},
      {"selection near the bottom: above it, bottom edge 12 above the selection",
       both,
       selection(300, 850, 80, 20),
       std::nullopt,
       {main_display, {300, 418, 360, 420}, true}},
      {"exactly enough room above: above, top edge on the area's top",
       both,
       selection(300, 465, 80, 20),
       std::nullopt,
       {main_display, {300, 33, 360, 420}, true}},
      {"selection near the right edge: right edge 8 inside the work area",
       both,
       selection(1300, 200, 60, 20),
       std::nullopt,
       {main_display, {1072, 232, 360, 420}, false}},
      {"selection near the left edge: left edge 8 inside the work area",
       both,
       selection(2, 200, 40, 20),
       std::nullopt,
       {main_display, {8, 232, 360, 420}, false}},
      {"selection in the menu bar: top edge 8 inside the work area",
       both,
       selection(300, 5, 40, 15),
       std::nullopt,
       {main_display, {300, 33, 360, 420}, false}},
      {"selection in the bottom right corner",
       both,
       selection(1420, 880, 15, 15),
       std::nullopt,
       {main_display, {1072, 448, 360, 420}, true}},
      {"pointer: 12 right of and 12 below it",
       both,
       pointer(500, 300),
       std::nullopt,
       {main_display, {512, 312, 360, 420}, false}},
      {"pointer near the right edge: to its left",
       both,
       pointer(1300, 300),
       std::nullopt,
       {main_display, {928, 312, 360, 420}, false}},
      {"pointer exactly fitting on the right stays right",
       both,
       pointer(1060, 300),
       std::nullopt,
       {main_display, {1072, 312, 360, 420}, false}},
      {"selection on a display left of the main one",
       both,
       selection(-500, 500, 50, 20),
       std::nullopt,
       {left_display, {-500, 532, 360, 420}, false}},
      {"near the right edge of the left display: stays on it",
       both,
       selection(-100, 500, 50, 20),
       std::nullopt,
       {left_display, {-368, 532, 360, 420}, false}},
      {"centre on the shared edge belongs to the main display",
       both,
       selection(-10, 300, 20, 20),
       std::nullopt,
       {main_display, {8, 332, 360, 420}, false}},
      {"anchor on no display: the nearest one",
       both,
       selection(2000, 300, 10, 10),
       std::nullopt,
       {main_display, {1072, 322, 360, 420}, false}},
      {"opens at the height it was last fitted to",
       both,
       selection(300, 200, 80, 20),
       500.0,
       {main_display, {300, 232, 360, 500}, false}},
      {"work area 300 high: at most 284 high, more room below",
       {low_display},
       selection(100, 100, 50, 20),
       std::nullopt,
       {low_display, {100, 8, 360, 284}, false}},
      {"work area 300 high: more room above",
       {low_display},
       selection(100, 250, 50, 20),
       std::nullopt,
       {low_display, {100, 8, 360, 284}, true}},
      {"work area 300 high: equal room goes below",
       {low_display},
       selection(100, 150, 0, 0),
       std::nullopt,
       {low_display, {100, 8, 360, 284}, false}},
      {"work area too small for a margin",
       {Display{{0, 0, 200, 16}, {0, 0, 200, 16}, 1}},
       selection(10, 4, 5, 5),
       std::nullopt,
       {Display{{0, 0, 200, 16}, {0, 0, 200, 16}, 1}, {0, 0, 200, 16}, false}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(place_popup(c.displays, c.anchor, c.present_height), c.expected) << c.what;
  }
}

// No bounds and no pointer (a Wayland session): the middle of the main
// display's work area, whatever the other displays.
TEST(PlacePopup, CentreAnchorPutsTheCardInTheMiddleOfTheMainDisplay) {
  const std::vector<Display> displays{main_display, left_display};
  // The anchor carries the whole work area as its rectangle, so its centre is the spot to aim for.
  // It has to be checked before use, since an empty display list gives none.
  const auto anchor = centre_anchor(displays);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(*anchor, (Anchor{main_display.work_area, AnchorMode::centre}));
  // Work area 0,25 1440×875: centre 720,462.5.
  EXPECT_EQ(place_popup(displays, *anchor, std::nullopt),
            (PopupPlacement{main_display, {540, 252.5, 360, 420}, false}));
  // The middle is kept for a remembered height as well: 25 + (875 - 200) / 2 = 362.5.
  EXPECT_EQ(place_popup(displays, *anchor, 200.0),
            (PopupPlacement{main_display, {540, 362.5, 360, 200}, false}));
  // A display smaller than the card: held inside its margins.
  const std::vector<Display> small{Display{{0, 0, 300, 300}, {0, 0, 300, 300}, 1}};
  EXPECT_EQ(place_popup(small, *centre_anchor(small), std::nullopt),
            (PopupPlacement{small.front(), {8, 8, 284, 284}, false}));
  EXPECT_EQ(centre_anchor({}), std::nullopt);
}

TEST(PlacePopup, NoDisplaysLeavesTheWindowAlone) {
  EXPECT_EQ(place_popup({}, selection(10, 10, 10, 10), std::nullopt), std::nullopt);
}

TEST(PlacePopup, ScaleTwoDisplaysGiveThePointResult) {
  const std::vector<PixelDisplay> reported{
      {{0, 0, 2880, 1800}, {0, 50, 2880, 1750}, 2},
      {{-3840, 0, 3840, 2160}, {-3840, 0, 3840, 2080}, 2},
  };
  const std::vector<Display> displays = to_points(reported);
  // The rectangles are in points, but the display keeps its reported scale of 2, so it does not
  // equal the scale 1 sample.
  const Display left_at_two{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 2};
  // The selection is already in points and must not be divided by the scale; just the displays are
  // converted.
  EXPECT_EQ(
      place_popup(displays, selection(300, 850, 80, 20), std::nullopt),
      (PopupPlacement{{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 2}, {300, 418, 360, 420}, true}));
  EXPECT_EQ(place_popup(displays, selection(-500, 500, 50, 20), std::nullopt),
            (PopupPlacement{left_at_two, {-500, 532, 360, 420}, false}));
}

TEST(PopupStartHeight, LastFittedHeightWithinRangeElseDefault) {
  // The two ends are treated differently: 900 is cut to 620, but 119.5 falls back to the default
  // of 420 rather than rising to 120, as clamp_popup_height would have it.
  const std::pair<std::optional<double>, double> cases[] = {
      {std::nullopt, 420}, {119.5, 420}, {120, 120}, {300, 300}, {620, 620}, {900, 620},
  };
  for (const auto& [present, expected] : cases) {
    EXPECT_EQ(popup_start_height(present), expected) << present.value_or(-1);
  }
}

TEST(PopupAnchor, SelectionBoundsWinOverThePointer) {
  // The bounds pass through unscaled: -400 stays -400 although the scale given is 2.
  EXPECT_EQ(popup_anchor(Rect{-400, 20, 30, 12}, PixelPoint{5, 5}, 2.0),
            selection(-400, 20, 30, 12));
}

TEST(PopupAnchor, PointerInDevicePixelsByTheMainScale) {
  struct Case {
    std::optional<double> scale;
    Anchor expected;
  };
  // At scale 2 the pointer is halved to 500, 300. A missing, zero or negative scale counts as 1,
  // so the pixels are taken as points.
  const Case cases[] = {
      {2.0, pointer(500, 300)},  {1.0, pointer(1000, 600)},  {std::nullopt, pointer(1000, 600)},
      {0.0, pointer(1000, 600)}, {-1.0, pointer(1000, 600)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(popup_anchor(std::nullopt, PixelPoint{1000, 600}, c.scale), c.expected)
        << c.scale.value_or(-99);
  }
}

TEST(PopupAnchor, NoBoundsAndNoPointerSkipsPlacing) {
  EXPECT_EQ(popup_anchor(std::nullopt, std::nullopt, 2.0), std::nullopt);
}

TEST(PlacePopup, PointerAtScaleTwoLandsNextToIt) {
  const std::vector<Display> displays =
      to_points(std::vector<PixelDisplay>{{{0, 0, 2880, 1800}, {0, 50, 2880, 1750}, 2}});
  // The whole path in one go: the pointer becomes 500, 300 in points, and the card stands 12
  // further right and down. Left unconverted, the pointer would put the card far from the cursor.
  const std::optional<Anchor> anchor = popup_anchor(std::nullopt, PixelPoint{1000, 600}, 2.0);
  ASSERT_TRUE(anchor);
  const std::optional<PopupPlacement> placed = place_popup(displays, *anchor, std::nullopt);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->rect, (Rect{512, 312, 360, 420}));
}

}  // namespace
}  // namespace tobrin::geometry
