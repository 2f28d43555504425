// Shortcut presses that come while a capture runs.
#include "core/desktop/shortcut.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/desktop/press_steps.h"
#include "unit/core/commands/app_fixture.h"

namespace tobrin::testing {
namespace {

using ShortcutTest = AppFixture;

constexpr const char* shortcut = "CommandOrControl+Shift+L";

// The user re-selects during a slow clipboard capture and presses again: the
// card ends on the new word, not the one the first press found.
TEST_F(ShortcutTest, APressDuringACaptureIsServedAfterItWithTheNewerSelection) {
  start();
  clipboard_.set_text("first");
  clipboard_.hold_copies();
  ASSERT_TRUE(hotkeys_.fire(shortcut, ports::KeyState::pressed));
  clipboard_.wait_for_copies(1);
  accessibility_.set_selection(ports::AccessibilitySelection{"second", "a second word", {}});
  ASSERT_TRUE(hotkeys_.fire(shortcut, ports::KeyState::pressed));
  clipboard_.release_copies();
  app_->activity.wait_idle();

  const auto capture = **app_->state.capture_slot.snapshot();
  EXPECT_EQ(capture.text, "second");
  EXPECT_EQ(capture.via, capture::CaptureVia::accessibility);
  EXPECT_EQ(clipboard_.copies(), 1);
  EXPECT_EQ(events_.count_event("popup:open"), 2u);
}

TEST_F(ShortcutTest, PressesDuringOneCaptureComeToOneMoreAndThenPressesStartAnew) {
  start();
  clipboard_.set_text("first");
  clipboard_.hold_copies();
  desktop::request_capture(*app_);
  clipboard_.wait_for_copies(1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(hotkeys_.fire(shortcut, ports::KeyState::pressed));
  }
  clipboard_.release_copies();
  app_->activity.wait_idle();
  EXPECT_EQ(clipboard_.copies(), 2);
  EXPECT_EQ(events_.count_event("popup:open"), 2u);

  clipboard_.set_text("third");
  ASSERT_TRUE(hotkeys_.fire(shortcut, ports::KeyState::pressed));
  app_->activity.wait_idle();
  EXPECT_EQ(clipboard_.copies(), 3);
  EXPECT_EQ((*app_->state.capture_slot.snapshot())->text, "third");
  EXPECT_EQ(events_.count_event("popup:open"), 3u);
}

// The benchmark's breakdown: nothing is noted while no log is attached;
// with one, a press notes its steps from the key to the page holding the
// capture, at the App's clock.
TEST_F(ShortcutTest, APressNotesItsStepsOnlyIntoAnAttachedLog) {
  using desktop::PressStep;
  start();
  accessibility_.set_selection(ports::AccessibilitySelection{"word", "a word", {}});
  desktop::PressStepLog log;
  ASSERT_TRUE(hotkeys_.fire(shortcut, ports::KeyState::pressed));
  app_->activity.wait_idle();
  app_->press_steps.store(&log);
  EXPECT_TRUE(log.take().since(now_.load()).empty());

  ASSERT_TRUE(hotkeys_.fire(shortcut, ports::KeyState::pressed));
  app_->activity.wait_idle();
  ASSERT_TRUE(call("popup", "state"));
  app_->press_steps.store(nullptr);
  std::vector<PressStep> noted;
  for (const auto& offset : log.take().since(now_.load())) {
    EXPECT_EQ(offset.ms, 0.0);
    noted.push_back(offset.step);
  }
  const std::vector<PressStep> expected = {PressStep::key_event,       PressStep::capture_started,
                                           PressStep::selection_read,  PressStep::card_presented,
                                           PressStep::card_shown,      PressStep::page_told,
                                           PressStep::capture_answered};
  EXPECT_EQ(noted, expected);
}

}  // namespace
}  // namespace tobrin::testing
