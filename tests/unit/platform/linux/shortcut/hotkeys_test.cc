// The X11 hotkeys with real key presses (xdotool) on the test display.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/shortcut/hotkeys_x11.h"
#include "shell_test_support.h"
#include "support/registration.h"

namespace tobrin::platform {
namespace {

// Sends real key combinations with xdotool and checks which of them X11Hotkeys hands to its
// handler. The fixture's handler appends each accelerator and key state to one list, and a press
// counts as delivered when that list grows. The list is not emptied within a test, so later checks
// look at its last entry.
class HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    hotkeys = std::make_unique<X11Hotkeys>();
    hotkeys->set_handler([this](const std::string& accelerator, ports::KeyState state) {
      presses.emplace_back(accelerator, state);
    });
  }

  // Presses the keys and waits for the handler (or a short while without).
  bool press(const std::string& keys) {
    // Taken before the keys are sent, so a press recorded earlier in the same test cannot satisfy
    // the wait.
    const auto before = presses.size();
    EXPECT_EQ(test::run_command({"xdotool", "key", keys}), 0);
    // An expected miss costs the full 1.5 seconds, while a delivered press ends the wait early.
    return test::spin_until([&] { return presses.size() > before; },
                            std::chrono::milliseconds(1500));
  }

  std::unique_ptr<X11Hotkeys> hotkeys;
  std::vector<std::pair<std::string, ports::KeyState>> presses;
};

TEST_F(HotkeysTest, RegisteredCombinationCallsTheHandlerWithTheAccelerator) {
  ASSERT_TRUE(testing::registers(*hotkeys, "CommandOrControl+Shift+L"));
  EXPECT_FALSE(hotkeys->last_press_time());
  ASSERT_TRUE(press("ctrl+shift+l"));
  ASSERT_EQ(presses.size(), 1U);
  EXPECT_EQ(presses[0].first, "CommandOrControl+Shift+L");
  EXPECT_EQ(presses[0].second, ports::KeyState::pressed);
  EXPECT_TRUE(hotkeys->last_press_time());
  // Other combinations are not ours.
  EXPECT_FALSE(press("ctrl+l"));
}

TEST_F(HotkeysTest, KeysOfEveryKindFire) {
  struct Case {
    const char* accelerator;
    const char* keys;
  };
  for (const auto& [accelerator, keys] :
       {Case{"Control+Alt+7", "ctrl+alt+7"}, Case{"Super+Shift+F12", "super+shift+F12"},
        Case{"Control+Space", "ctrl+space"}}) {
    ASSERT_TRUE(testing::registers(*hotkeys, accelerator)) << accelerator;
    ASSERT_TRUE(press(keys)) << accelerator;
    EXPECT_EQ(presses.back().first, accelerator);
    EXPECT_TRUE(hotkeys->unregister_shortcut(accelerator));
  }
}

TEST_F(HotkeysTest, CombinationHeldByAnotherClientIsRefusedAndTheOldOneStillWorks) {
  ASSERT_TRUE(testing::registers(*hotkeys, "CommandOrControl+Shift+L"));
  test::ForeignKeyGrab other("k");
  // Without the other client's grab in place, the refusal below would prove nothing.
  ASSERT_TRUE(other.held());
  EXPECT_FALSE(testing::registers(*hotkeys, "Control+Shift+K"));
  ASSERT_TRUE(press("ctrl+shift+l"));
  EXPECT_EQ(presses.back().first, "CommandOrControl+Shift+L");
}

TEST_F(HotkeysTest, UnreadableStringsAreRefused) {
  // Some differ only slightly from accepted strings: "Control+Shift+l" has a lower-case key,
  // "L+Control" puts the key before the modifier.
  for (const char* accelerator : {"", "Shift+", "Hyper+L", "Control+Shift+l", "Control+F25",
                                  "Control+Control+L", "L+Control", "Control+Enter"}) {
    EXPECT_FALSE(testing::registers(*hotkeys, accelerator)) << accelerator;
  }
}

TEST_F(HotkeysTest, UnregisteredCombinationNoLongerFires) {
  ASSERT_TRUE(testing::registers(*hotkeys, "CommandOrControl+Shift+L"));
  ASSERT_TRUE(testing::registers(*hotkeys, "Control+Shift+J"));
  EXPECT_TRUE(hotkeys->unregister_shortcut("CommandOrControl+Shift+L"));
  EXPECT_FALSE(hotkeys->unregister_shortcut("CommandOrControl+Shift+L"));
  EXPECT_FALSE(press("ctrl+shift+l"));
  // Shows that the silence above came from the removal and not from a dead handler or missing key
  // events.
  ASSERT_TRUE(press("ctrl+shift+j"));
  EXPECT_EQ(presses.back().first, "Control+Shift+J");
}

TEST_F(HotkeysTest, TwoSpellingsOfOneCombinationShareTheGrab) {
  ASSERT_TRUE(testing::registers(*hotkeys, "CommandOrControl+Shift+L"));
  // Both strings mean ctrl+shift+l here, so the second must not be refused as already held.
  ASSERT_TRUE(testing::registers(*hotkeys, "Control+Shift+L"));
  EXPECT_TRUE(hotkeys->unregister_shortcut("CommandOrControl+Shift+L"));
  // The keys have to stay grabbed until the last spelling goes, and the press now reports the one
  // that is left.
  ASSERT_TRUE(press("ctrl+shift+l"));
  EXPECT_EQ(presses.back().first, "Control+Shift+L");
}

}  // namespace
}  // namespace tobrin::platform
