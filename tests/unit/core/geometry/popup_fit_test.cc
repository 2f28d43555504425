/*
 * Checks how the popup card is resized to the height its page asks for. The request is clamped to
 * 120 to 620 and then to the work area less a margin of 8. If the window still sits where it was
 * placed, the stored rectangle and side decide which edge stays; if the user moved it, it grows
 * down from its present position. The result holds a rectangle and a placement, which can serve as
 * the stored one for the next fit, or no placement when just the size is known.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/geometry/popup_placement.h"
#include "printers.h"
#include "sample_displays.h"

namespace tobrin::geometry {
namespace {

using samples::left_display;
using samples::low_display;
using samples::main_display;

// Placed above a selection near the bottom of the main display.
const PopupPlacement placed_above{main_display, {300, 418, 360, 420}, true};
// Placed below a selection in the middle of the main display.
const PopupPlacement placed_below{main_display, {300, 232, 360, 420}, false};

// A missing stored placement means the card was not placed yet; a missing window means its
// geometry could not be read. An expected result without a placement has 0, 0 as its origin, which
// is no position to move to.
struct FitCase {
  const char* what;
  double requested;
  std::optional<PopupPlacement> stored;
  std::optional<Rect> window;
  std::vector<Display> displays;
  PopupFit expected;
};

// The two parts are compared apart, so a failure shows whether the rectangle or the placement is
// wrong.
void expect_fit(const FitCase& c) {
  const PopupFit fit = fit_popup_height(c.requested, c.stored, c.window, c.displays);
  EXPECT_EQ(fit.rect, c.expected.rect) << c.what;
  EXPECT_EQ(fit.placement, c.expected.placement) << c.what;
}

TEST(FitPopupHeight, NotMoved) {
  const std::vector<Display> both{main_display, left_display};
  // The main display's usable area runs from 33 to 892. Above, the bottom edge is fixed at 418 +
  // 420 = 838, so 500 starts at 338 and 200 at 638. Below, 232 + 620 = 852 still fits and the top
  // stays at 232, but 400 + 620 = 1020 does not, so the top becomes 892 - 620 = 272. On the low
  // display the height is cut to 300 - 16 = 284.
  const FitCase cases[] = {
      {"above: grows upwards, bottom edge stays 12 above the selection",
       500,
       placed_above,
       Rect{300, 418, 360, 420},
       both,
       {{300, 338, 360, 500}, PopupPlacement{main_display, {300, 338, 360, 500}, true}}},
      {"above: shrinks downwards",
       200,
       placed_above,
       Rect{300, 418, 360, 420},
       both,
       {{300, 638, 360, 200}, PopupPlacement{main_display, {300, 638, 360, 200}, true}}},
      {"within 2 points counts as not moved: the stored rectangle is used",
       500,
       placed_above,
       Rect{302, 416, 360, 400},
       both,
       {{300, 338, 360, 500}, PopupPlacement{main_display, {300, 338, 360, 500}, true}}},
      {"below: the top edge stays",
       600,
       placed_below,
       Rect{300, 232, 360, 420},
       both,
       {{300, 232, 360, 600}, PopupPlacement{main_display, {300, 232, 360, 600}, false}}},
      {"below: 900 is clamped to 620 and pushed up to stay inside",
       900,
       placed_below,
       Rect{300, 232, 360, 420},
       both,
       {{300, 232, 360, 620}, PopupPlacement{main_display, {300, 232, 360, 620}, false}}},
      {"below near the bottom: 620 pushed up inside the area",
       620,
       PopupPlacement{main_display, {300, 400, 360, 420}, false},
       Rect{300, 400, 360, 420},
       both,
       {{300, 272, 360, 620}, PopupPlacement{main_display, {300, 272, 360, 620}, false}}},
      {"50 is clamped to 120",
       50,
       placed_below,
       Rect{300, 232, 360, 420},
       both,
       {{300, 232, 360, 120}, PopupPlacement{main_display, {300, 232, 360, 120}, false}}},
      {"taller than the work area: cut to it, top edge inside",
       620,
       PopupPlacement{low_display, {100, 8, 360, 284}, true},
       Rect{100, 8, 360, 284},
       {low_display},
       {{100, 8, 360, 284}, PopupPlacement{low_display, {100, 8, 360, 284}, true}}},
  };
  for (const FitCase& c : cases) {
    expect_fit(c);
  }
}

TEST(FitPopupHeight, MovedByTheUser) {
  const std::vector<Display> both{main_display, left_display};
  // A shift of more than 2 points on one axis is enough to count as moved. The side then turns to
  // below, whatever was stored, so later fits keep the new top edge. At y 418 a height of 500
  // would end at 918, so the card goes up to 892 - 500 = 392. The display is chosen anew from the
  // list, and the stored one serves when the list is empty.
  const FitCase cases[] = {
      {"dragged: grows downwards from where it was dropped",
       500,
       placed_above,
       Rect{600, 100, 360, 420},
       both,
       {{600, 100, 360, 500}, PopupPlacement{main_display, {600, 100, 360, 500}, false}}},
      {"moved by 3 points in x only: below, pushed up to fit",
       500,
       placed_above,
       Rect{303, 418, 360, 420},
       both,
       {{303, 392, 360, 500}, PopupPlacement{main_display, {303, 392, 360, 500}, false}}},
      {"dragged onto the left display",
       500,
       placed_above,
       Rect{-1000, 200, 360, 420},
       both,
       {{-1000, 200, 360, 500}, PopupPlacement{left_display, {-1000, 200, 360, 500}, false}}},
      {"no display listed any more: the stored one",
       500,
       placed_above,
       Rect{600, 100, 360, 420},
       {},
       {{600, 100, 360, 500}, PopupPlacement{main_display, {600, 100, 360, 500}, false}}},
      {"nothing stored yet: display under the window, downwards",
       50,
       std::nullopt,
       Rect{400, 300, 360, 420},
       both,
       {{400, 300, 360, 120}, PopupPlacement{main_display, {400, 300, 360, 120}, false}}},
  };
  for (const FitCase& c : cases) {
    expect_fit(c);
  }
}

TEST(FitPopupHeight, SizeOnly) {
  const std::vector<Display> both{main_display, left_display};
  // Without the window's geometry nobody can tell whether it was moved, so even a stored placement
  // and known displays give no position. The clamp still applies to the size: 900 becomes 620 and
  // 50 becomes 120.
  const FitCase cases[] = {
      {"window geometry unreadable",
       500,
       placed_above,
       std::nullopt,
       both,
       {{0, 0, 360, 500}, std::nullopt}},
      {"window geometry unreadable, clamped",
       900,
       std::nullopt,
       std::nullopt,
       both,
       {{0, 0, 360, 620}, std::nullopt}},
      {"nothing stored and no display",
       50,
       std::nullopt,
       Rect{400, 300, 360, 420},
       {},
       {{0, 0, 360, 120}, std::nullopt}},
  };
  for (const FitCase& c : cases) {
    expect_fit(c);
  }
}

TEST(ClampPopupHeight, KeepsTheCardBetween120And620) {
  // Both ends belong to the range, and a fraction inside it is kept, not rounded.
  const std::pair<double, double> cases[] = {{50, 120},      {119.9, 120}, {120, 120},
                                             {333.5, 333.5}, {620, 620},   {900, 620}};
  for (const auto& [requested, expected] : cases) {
    EXPECT_EQ(clamp_popup_height(requested), expected) << requested;
  }
}

}  // namespace
}  // namespace tobrin::geometry
