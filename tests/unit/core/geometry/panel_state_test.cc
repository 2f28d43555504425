/*
 * Checks the rules for a click on the tray icon and the shared record behind them. The record
 * keeps the last opening, the time of the last hiding and the panel height, and is reached through
 * a slot that is locked for access. The toggle decision takes plain values, so its timing can be
 * tested without a clock or a window. Once an exception has escaped while the slot was held, reads
 * give the initial state and writes do nothing.
 */
#include "core/geometry/panel_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "printers.h"

namespace tobrin::geometry {
namespace {

using std::chrono::milliseconds;

constexpr Instant hidden_at = Instant{} + std::chrono::hours(5);

const PanelPlacement opening{
    1042, 31, 420, {1200, 0, 24, 24}, {{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1}, false};

// The exception must leave the scope of the held lock, so that its destructor runs during
// unwinding; that is what marks the slot. The outer catch then lets the test go on.
void poison(PanelStateSlot& slot) {
  try {
    if (auto held = slot.lock()) {
      throw std::runtime_error("failed while holding the panel state");
    }
  } catch (const std::runtime_error&) {
  }
}

TEST(PanelReopen, ThreeHundredMillisecondsAfterHiding) {
  struct Case {
    const char* what;
    std::optional<Instant> last_hidden;
    Instant now;
    bool too_soon;
  };
  // The limit is exclusive: 299 ms still counts as too soon, 300 ms does not. A negative
  // difference is below 300 as well, so a clock reading before the hiding also blocks the
  // reopening.
  const Case cases[] = {
      {"never hidden", std::nullopt, hidden_at, false},
      {"the same instant", hidden_at, hidden_at, true},
      {"299 ms later", hidden_at, hidden_at + milliseconds(299), true},
      {"300 ms later", hidden_at, hidden_at + milliseconds(300), false},
      {"a second later", hidden_at, hidden_at + milliseconds(1000), false},
      {"the clock reads earlier than the hiding", hidden_at, hidden_at - milliseconds(5), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_reopen_too_soon(c.last_hidden, c.now), c.too_soon) << c.what;
  }
}

TEST(DecidePanelToggle, HideWhenShownElseOpenUnlessJustHidden) {
  struct Case {
    const char* what;
    std::optional<Instant> last_hidden;
    Instant now;
    std::optional<bool> visible;
    PanelToggle expected;
  };
  // Visibility is judged before time, so a shown panel closes even at the instant of a recorded
  // hiding. Without the ignore case, a press that hid the panel by taking its focus would open it
  // again 40 ms later.
  const Case cases[] = {
      {"shown: a click closes it", std::nullopt, hidden_at, true, PanelToggle::hide},
      {"shown, even right after a hiding", hidden_at, hidden_at, true, PanelToggle::hide},
      {"hidden by the same press taking the focus away", hidden_at, hidden_at + milliseconds(40),
       false, PanelToggle::ignore},
      {"hidden 300 ms ago or more: opens", hidden_at, hidden_at + milliseconds(300), false,
       PanelToggle::open},
      {"first opening", std::nullopt, hidden_at, false, PanelToggle::open},
      {"visibility unreadable counts as hidden", std::nullopt, hidden_at, std::nullopt,
       PanelToggle::open},
      {"visibility unreadable, just hidden", hidden_at, hidden_at + milliseconds(1), std::nullopt,
       PanelToggle::ignore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_panel_toggle(c.visible, c.last_hidden, c.now), c.expected) << c.what;
  }
}

TEST(PanelState, StartsEmptyAt420) {
  PanelStateSlot slot;
  const PanelState state = read_panel_state(slot);
  EXPECT_EQ(state.icon_rect, std::nullopt);
  EXPECT_EQ(state.icon_display, std::nullopt);
  EXPECT_EQ(state.last_hidden, std::nullopt);
  EXPECT_EQ(state.panel_height, 420);
  EXPECT_FALSE(state.opened_above);
}

TEST(PanelState, OpeningHidingAndFittingEachWriteTheirOwnFields) {
  PanelStateSlot slot;
  record_panel_opening(slot, {1054, 202, 420, {1408, 400, 24, 24}, opening.display, true});
  record_panel_hidden(slot, hidden_at);
  // The returned state is the whole record after the write, with the opening and the hiding
  // included.
  const std::optional<PanelState> fitted = remember_panel_height(slot, 500);

  const PanelState expected{Rect{1408, 400, 24, 24}, opening.display, hidden_at, 500, true};
  EXPECT_EQ(fitted, expected);
  EXPECT_EQ(read_panel_state(slot), expected);

  // A later opening replaces the placement fields and keeps the rest.
  record_panel_opening(slot, opening);
  const PanelState reopened = read_panel_state(slot);
  EXPECT_EQ(reopened.icon_rect, opening.icon_rect);
  EXPECT_FALSE(reopened.opened_above);
  // The opening carries a height of 420, yet the remembered 500 survives: recording an opening
  // does not store its height.
  EXPECT_EQ(reopened.panel_height, 500);
  EXPECT_EQ(reopened.last_hidden, hidden_at);
}

TEST(PanelState, PoisonedReadsInitialValuesAndSkipsWrites) {
  PanelStateSlot slot;
  record_panel_opening(slot, opening);
  record_panel_hidden(slot, hidden_at);
  // Setting 500 first makes the later check meaningful, since the initial height of 420 can then
  // not be mistaken for the stored one.
  ASSERT_TRUE(remember_panel_height(slot, 500));
  poison(slot);

  EXPECT_EQ(read_panel_state(slot), PanelState{});
  record_panel_opening(slot, opening);
  record_panel_hidden(slot, hidden_at);
  // The writes after the poisoning neither stick nor bring the slot back into use.
  EXPECT_EQ(read_panel_state(slot), PanelState{});
  // The fit command reports the poisoned record instead of using it.
  EXPECT_EQ(remember_panel_height(slot, 300), std::nullopt);
}

}  // namespace
}  // namespace tobrin::geometry
