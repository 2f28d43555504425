// The shortcut through KDE's global shortcut service, against a service of
// the test's own on the private session bus (scripts/with-desktop).
#include "platform/linux/shortcut/shortcut_kglobalaccel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fake_kglobalaccel.h"
#include "shortcut_service_fixture.h"
#include "support/registration.h"

namespace tobrin::platform {
namespace {

using testing::FakeKGlobalAccel;
using testing::KeyEvent;
using testing::wait_until;

// Runs KGlobalAccelHotkeys against a fake KDE service on the test bus and checks both directions:
// the key codes the service receives for an accelerator, and the events its key signals bring back
// to the handler. Each test sets up the service first, since opening the hotkeys without one gives
// null. Events arrive through the main loop, so tests wait for them before comparing.
constexpr int control_shift_l = 0x06000000 | 'L';
// A code is the modifier bits joined with the upper-case letter: 0x08000000 | 0x4B gives
// 0x0800004B. Control and Shift together are 0x04000000 | 0x02000000, hence the 0x06000000 above.
constexpr int alt_k = 0x08000000 | 'K';
constexpr int control_j = 0x04000000 | 'J';

// Starts from the default behaviour, so a case names only what differs from it.
FakeKGlobalAccel::Behaviour service_that(
    const std::function<void(FakeKGlobalAccel::Behaviour&)>& change) {
  FakeKGlobalAccel::Behaviour behaviour;
  change(behaviour);
  return behaviour;
}

class KdeShortcutTest : public testing::ShortcutServiceTest {
 protected:
  std::unique_ptr<KGlobalAccelHotkeys> open() {
    auto hotkeys = KGlobalAccelHotkeys::open(bus_, {});
    // Null is a valid result, which the last test expects, so there may be nothing to record from.
    if (hotkeys) {
      record_events(*hotkeys);
    }
    return hotkeys;
  }
};

TEST_F(KdeShortcutTest, TheActionGetsTheKeyAndItsPressesReachTheHandler) {
  // Plasma 6 has only setShortcutKeys; Frameworks before 5.90 only setShortcut.
  const struct {
    const char* name;
    FakeKGlobalAccel::Behaviour behaviour;
    const char* setter;
  } cases[] = {
      {"both setters", {}, "setShortcutKeys"},
      {"Plasma 6", service_that([](auto& b) { b.legacy_setter = false; }), "setShortcutKeys"},
      {"old Frameworks", service_that([](auto& b) { b.keys_setter = false; }), "setShortcut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's list outlives a round; events left from the last case would end the wait for
    // two too early.
    events_.clear();
    // Lives outside the inner scope so that it can still be asked, after the hotkeys are gone,
    // what they did on their way out.
    FakeKGlobalAccel service(c.behaviour);
    {
      auto hotkeys = open();
      ASSERT_NE(hotkeys, nullptr);
      EXPECT_EQ(service.registered(),
                (std::vector<std::string>{"tobrin", "capture", "Tobrin", "Add the selected word"}));
      ASSERT_TRUE(testing::registers(*hotkeys, "CommandOrControl+Shift+L"));
      EXPECT_EQ(service.keys(), std::vector<int>{control_shift_l});
      EXPECT_EQ(service.last_setter(), c.setter);
      EXPECT_EQ(hotkeys->setup().mechanism, ports::ShortcutMechanism::desktop_service);

      service.key("tobrin", "other", true);  // another action of ours: none
      service.key("kwin", "capture", true);  // another component's
      // Sent after the two foreign presses, so if either had been let through it would stand ahead
      // of these in the exact comparison below.
      service.key("tobrin", "capture", true);
      service.key("tobrin", "capture", false);
      ASSERT_TRUE(wait_until([&] { return events_.size() >= 2; }));
      EXPECT_EQ(events_, (std::vector<KeyEvent>{
                             {"CommandOrControl+Shift+L", ports::KeyState::pressed},
                             {"CommandOrControl+Shift+L", ports::KeyState::released},
                         }));
      // Checked while the hotkeys still exist, so the later change can be put down to their
      // destruction.
      EXPECT_FALSE(service.inactive());
    }
    // At exit the action is marked inactive, its keys kept.
    EXPECT_TRUE(wait_until([&] { return service.inactive(); }));
    EXPECT_EQ(service.keys(), std::vector<int>{control_shift_l});
  }
}

TEST_F(KdeShortcutTest, AKeyAnotherActionHoldsIsTakenAndTheOldKeyStays) {
  // A refusal has to be noticed through either setter: true keeps both and setShortcutKeys is
  // used, false leaves only setShortcut.
  for (const bool plasma6 : {true, false}) {
    SCOPED_TRACE(plasma6 ? "setShortcutKeys" : "setShortcut");
    FakeKGlobalAccel service(service_that([&](auto& b) {
      b.taken = {alt_k};
      b.keys_setter = plasma6;
    }));
    auto hotkeys = open();
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(testing::register_now(*hotkeys, "Alt+K"), ports::Registration::taken);
    EXPECT_TRUE(service.keys().empty());
    EXPECT_EQ(hotkeys->setup().status, ports::ShortcutStatus::not_held);

    ASSERT_TRUE(testing::registers(*hotkeys, "Control+Shift+L"));
    EXPECT_EQ(hotkeys->setup().status, ports::ShortcutStatus::held);
    // The same refusal as before, but now with a working key to lose: the action must keep
    // Control+Shift+L.
    EXPECT_EQ(testing::register_now(*hotkeys, "Alt+K"), ports::Registration::taken);
    EXPECT_EQ(service.keys(), std::vector<int>{control_shift_l});
    // No Qt key code.
    EXPECT_EQ(testing::register_now(*hotkeys, "Hyper+K"), ports::Registration::taken);
  }
}

TEST_F(KdeShortcutTest, ChangeAddsTheNewKeyBeforeTheOldGoesAndClearingLeavesNone) {
  FakeKGlobalAccel service({});
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  ASSERT_TRUE(testing::registers(*hotkeys, "Control+Shift+L"));
  ASSERT_TRUE(testing::registers(*hotkeys, "Control+J"));
  // The new key is appended while the old one stays, so the action is not without a key during a
  // change.
  EXPECT_EQ(service.keys(), (std::vector<int>{control_shift_l, control_j}));
  ASSERT_TRUE(hotkeys->unregister_shortcut("Control+Shift+L"));
  EXPECT_EQ(service.keys(), std::vector<int>{control_j});
  EXPECT_FALSE(hotkeys->unregister_shortcut("Control+Shift+L"));

  service.key("tobrin", "capture", true);
  ASSERT_TRUE(wait_until([&] { return !events_.empty(); }));
  // The signal names only the action, not the keys, so the accelerator reported is the one still
  // registered.
  EXPECT_EQ(events_, (std::vector<KeyEvent>{{"Control+J", ports::KeyState::pressed}}));

  ASSERT_TRUE(hotkeys->unregister_shortcut("Control+J"));
  EXPECT_TRUE(service.keys().empty());
  // None of ours left: a press comes from keys the user gave the action in
  // KDE's settings, and still captures.
  events_.clear();
  service.key("tobrin", "capture", true);
  ASSERT_TRUE(wait_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, (std::vector<KeyEvent>{{"", ports::KeyState::pressed}}));
}

TEST_F(KdeShortcutTest, NoRunningServiceLeavesTheChoiceToTheNextMechanism) {
  // No fake service is created here, so nothing on the bus answers for KDE.
  EXPECT_EQ(open(), nullptr);
}

}  // namespace
}  // namespace tobrin::platform
