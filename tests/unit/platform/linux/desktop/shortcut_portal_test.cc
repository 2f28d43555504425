// The shortcut through the GlobalShortcuts portal, against a portal of the
// test's own on the private session bus (scripts/with-desktop).
#include "platform/linux/shortcut_portal.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "fake_portal.h"
#include "shortcut_service_fixture.h"

namespace tobrin::platform {
namespace {

using testing::FakePortal;
using testing::KeyEvent;
using testing::wait_until;

// A portal that behaves as usual but for `change`.
FakePortal::Behaviour portal_that(const std::function<void(FakePortal::Behaviour&)>& change) {
  FakePortal::Behaviour behaviour;
  change(behaviour);
  return behaviour;
}

// Opens the portal client on the fixture's bus and records its key events in events_, where the
// tests compare them.
class PortalShortcutTest : public testing::ShortcutServiceTest {
 protected:
  // Null is a normal result when no usable portal is there, so tests check it before use. The bind
  // timeout is a parameter so that the case without an answer needn't take ten seconds.
  std::unique_ptr<PortalHotkeys> open(
      std::chrono::milliseconds bind_timeout = std::chrono::seconds(10)) {
    auto hotkeys = PortalHotkeys::open(bus_, {.app_id = "app.tobrin.desktop",
                                              .description = "Add the selected word",
                                              .call_timeout = std::chrono::seconds(10),
                                              .bind_timeout = bind_timeout});
    if (hotkeys) {
      record_events(*hotkeys);
    }
    return hotkeys;
  }
};

// Follows one shortcut all the way: the accelerator becomes the trigger "CTRL+SHIFT+l", the portal
// binds it, and key signals come back under the accelerator's original spelling.
TEST_F(PortalShortcutTest, BoundShortcutsPressAndReleaseReachTheHandler) {
  FakePortal portal({});
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_EQ(portal.registered_app_id(), "app.tobrin.desktop");

  ASSERT_TRUE(hotkeys->register_shortcut("CommandOrControl+Shift+L"));
  const auto binds = portal.binds();
  ASSERT_EQ(binds.size(), 1U);
  EXPECT_EQ(binds[0].trigger, "CTRL+SHIFT+l");
  EXPECT_EQ(binds[0].description, "Add the selected word");
  // The settings window shows the keys as the desktop names them.
  EXPECT_EQ(hotkeys->setup(), (ports::ShortcutSetup{.mechanism = "portal",
                                                    .instructions = "Keys CTRL+SHIFT+l",
                                                    .needs_agreement = false,
                                                    .agreed = false}));

  // The fake portal finds the session by the trigger bound in it, so this has to follow the
  // registration.
  const std::string session = portal.session_of("CTRL+SHIFT+l");
  // Another id, or a session that is not ours, is no press of ours.
  portal.key(session, "other", true);
  portal.key("/org/freedesktop/portal/desktop/session/1_1/elsewhere", "capture", true);
  portal.key(session, "capture", true);
  portal.key(session, "capture", false);
  // The two strays were sent before the real press, so one wrongly passed on would show up in the
  // list compared below.
  ASSERT_TRUE(wait_until([&] { return events_.size() >= 2; }));
  EXPECT_EQ(events_, (std::vector<KeyEvent>{
                         {"CommandOrControl+Shift+L", ports::KeyState::pressed},
                         {"CommandOrControl+Shift+L", ports::KeyState::released},
                     }));

  // Keys changed in the desktop's own settings show there too.
  portal.change_trigger(session, "CTRL+ALT+d");
  ASSERT_TRUE(wait_until([&] { return hotkeys->setup().instructions == "Keys CTRL+ALT+d"; }));
}

// A held combination, a cancelled dialog and silence look the same to the caller: registration
// returns false.
TEST_F(PortalShortcutTest, ADesktopThatDoesNotBindTheShortcutMeansTaken) {
  const struct {
    const char* name;
    FakePortal::Behaviour behaviour;
    std::chrono::milliseconds bind_timeout;
  } cases[] = {
      {"combination held elsewhere", portal_that([](auto& b) { b.taken = {"ALT+k"}; }),
       std::chrono::seconds(10)},
      {"user cancelled", portal_that([](auto& b) { b.bind_response = 1; }),
       std::chrono::seconds(10)},
      {"no answer", portal_that([](auto& b) { b.answer_binds = false; }),
       std::chrono::milliseconds(300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal portal(c.behaviour);
    // Against the portal that doesn't answer, the bind is given up after 300 ms.
    auto hotkeys = open(c.bind_timeout);
    ASSERT_NE(hotkeys, nullptr);
    // "Alt+K" is asked for as "ALT+k", the trigger that the first case marks as taken.
    EXPECT_FALSE(hotkeys->register_shortcut("Alt+K"));
    // The refused session is closed: a session binds only once.
    EXPECT_TRUE(wait_until([&] { return portal.open_sessions().empty(); }));
    // With nothing bound there are no keys to show.
    EXPECT_EQ(hotkeys->setup().instructions, std::nullopt);
  }
}

// A change is two steps for the caller: register the new shortcut, then unregister the old one.
// Both are bound in between, so a failed change doesn't cost the user the working shortcut.
TEST_F(PortalShortcutTest, ChangeBindsTheNewOneFirstAndClearingClosesTheSession) {
  FakePortal portal(portal_that([](auto& b) { b.taken = {"CTRL+j"}; }));
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  ASSERT_TRUE(hotkeys->register_shortcut("Control+L"));
  const std::string old_session = portal.session_of("CTRL+l");

  // A refused change leaves the old one bound.
  EXPECT_FALSE(hotkeys->register_shortcut("Control+J"));
  // The refused attempt had a session of its own, whose closing may take a moment to reach the
  // portal.
  ASSERT_TRUE(wait_until([&] { return portal.open_sessions().size() == 1; }));
  EXPECT_EQ(portal.open_sessions(), std::vector<std::string>{old_session});

  ASSERT_TRUE(hotkeys->register_shortcut("Alt+F5"));
  const std::string new_session = portal.session_of("ALT+F5");
  EXPECT_NE(new_session, old_session);
  // Both sessions are open now, while the setup already names the newer keys.
  EXPECT_EQ(portal.open_sessions(), (std::vector<std::string>{old_session, new_session}));
  EXPECT_EQ(hotkeys->setup().instructions, "Keys ALT+F5");

  ASSERT_TRUE(hotkeys->unregister_shortcut("Control+L"));
  ASSERT_TRUE(wait_until([&] { return portal.open_sessions().size() == 1; }));
  EXPECT_EQ(portal.open_sessions(), std::vector<std::string>{new_session});
  // A second removal finds nothing bound and says so.
  EXPECT_FALSE(hotkeys->unregister_shortcut("Control+L"));

  // The closed session's press is sent first; if it were still heard, it would lead the recorded
  // events.
  portal.key(old_session, "capture", true);
  portal.key(new_session, "capture", true);
  ASSERT_TRUE(wait_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, (std::vector<KeyEvent>{{"Alt+F5", ports::KeyState::pressed}}));

  ASSERT_TRUE(hotkeys->unregister_shortcut("Alt+F5"));
  EXPECT_TRUE(wait_until([&] { return portal.open_sessions().empty(); }));
  EXPECT_EQ(hotkeys->setup().instructions, std::nullopt);
}

// "Hyper" is not a known modifier and a letter key must be upper case. Both fail during
// conversion, so the portal records no bind.
TEST_F(PortalShortcutTest, AStringWithoutTriggerFormIsRefusedBeforeTheDesktopIsAsked) {
  FakePortal portal({});
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_FALSE(hotkeys->register_shortcut("Hyper+L"));
  EXPECT_FALSE(hotkeys->register_shortcut("Control+l"));
  EXPECT_TRUE(portal.binds().empty());
}

TEST_F(PortalShortcutTest, NoUsablePortalLeavesTheChoiceToTheNextMechanism) {
  // This has to run while no fake portal exists; the blocks below then end one portal before the
  // next test step starts another.
  EXPECT_EQ(open(), nullptr) << "no portal on the bus";
  {
    FakePortal portal(portal_that([](auto& b) { b.global_shortcuts = false; }));
    EXPECT_EQ(open(), nullptr) << "a portal without global shortcuts";
  }
  {
    FakePortal portal(portal_that([](auto& b) { b.refuse_sessions = true; }));
    EXPECT_EQ(open(), nullptr) << "a portal that opens no session";
  }
}

// The portal outlives the inner block, so it can still see the sessions close when the client is
// destroyed.
TEST_F(PortalShortcutTest, ClosingTheProgramClosesItsSessions) {
  FakePortal portal({});
  {
    auto hotkeys = open();
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(portal.open_sessions().size(), 1U);  // opened to see that the portal works
    ASSERT_TRUE(hotkeys->register_shortcut("Control+L"));
  }
  EXPECT_TRUE(wait_until([&] { return portal.open_sessions().empty(); }));
}

}  // namespace
}  // namespace tobrin::platform
