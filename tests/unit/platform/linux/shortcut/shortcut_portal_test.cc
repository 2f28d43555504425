// The shortcut through the GlobalShortcuts portal, against a portal of the
// test's own on the private session bus (scripts/with-desktop).
#include "platform/linux/shortcut/shortcut_portal.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "fake_portal.h"
#include "shortcut_service_fixture.h"
#include "support/registration.h"

namespace tobrin::platform {
namespace {

using ports::Registration;
using ports::ShortcutStatus;
using testing::FakePortal;
using testing::KeyEvent;
using testing::wait_until;

// A portal that behaves as usual but for `change`.
FakePortal::Behaviour portal_that(const std::function<void(FakePortal::Behaviour&)>& change) {
  FakePortal::Behaviour behaviour;
  change(behaviour);
  return behaviour;
}

class PortalShortcutTest : public testing::ShortcutServiceTest {
 protected:
  std::unique_ptr<PortalHotkeys> open(
      std::chrono::milliseconds bind_timeout = std::chrono::seconds(10)) {
    auto hotkeys = PortalHotkeys::open(bus_, {.app_id = "app.tobrin.desktop",
                                              .description = "Add the selected word",
                                              .call_timeout = std::chrono::seconds(10),
                                              .bind_timeout = bind_timeout,
                                              .start_portal = false});
    if (hotkeys) {
      record_events(*hotkeys);
    }
    return hotkeys;
  }

  // Registers and runs this thread's main loop until the portal's answer.
  static std::optional<Registration> bind(PortalHotkeys& hotkeys, std::string_view accelerator) {
    std::optional<Registration> answer;
    hotkeys.register_shortcut(accelerator, [&](Registration result) { answer = result; });
    if (!wait_until([&] { return answer.has_value(); })) {
      ADD_FAILURE() << "no answer for " << accelerator;
    }
    return answer;
  }
};

TEST_F(PortalShortcutTest, BoundShortcutsPressAndReleaseReachTheHandler) {
  FakePortal portal({});
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_EQ(portal.registered_app_id(), "app.tobrin.desktop");

  ASSERT_EQ(bind(*hotkeys, "CommandOrControl+Shift+L"), Registration::registered);
  const auto binds = portal.binds();
  ASSERT_EQ(binds.size(), 1U);
  EXPECT_EQ(binds[0].trigger, "CTRL+SHIFT+l");
  EXPECT_EQ(binds[0].description, "Add the selected word");
  // The settings window shows the keys as the desktop names them.
  EXPECT_EQ(hotkeys->setup(),
            (ports::ShortcutSetup{.mechanism = ports::ShortcutMechanism::desktop_request,
                                  .instructions = "Keys CTRL+SHIFT+l",
                                  .needs_agreement = false,
                                  .agreed = false,
                                  .status = ShortcutStatus::held,
                                  .desktop_name = {}}));

  const std::string session = portal.session_of("CTRL+SHIFT+l");
  // Another id, or a session that is not ours, is no press of ours.
  portal.key(session, "other", true);
  portal.key("/org/freedesktop/portal/desktop/session/1_1/elsewhere", "capture", true);
  portal.key(session, "capture", true);
  portal.key(session, "capture", false);
  ASSERT_TRUE(wait_until([&] { return events_.size() >= 2; }));
  EXPECT_EQ(events_, (std::vector<KeyEvent>{
                         {"CommandOrControl+Shift+L", ports::KeyState::pressed},
                         {"CommandOrControl+Shift+L", ports::KeyState::released},
                     }));

  // Keys changed in the desktop's own settings show there too.
  portal.change_trigger(session, "CTRL+ALT+d");
  ASSERT_TRUE(wait_until([&] { return hotkeys->setup().instructions == "Keys CTRL+ALT+d"; }));
}

// The program names itself to the portal before anything else it asks, as
// the registry demands; a portal without the registry (before 1.19) still
// serves, naming the program from its systemd scope.
TEST_F(PortalShortcutTest, TheAppIdIsRegisteredBeforeAnyOtherCallWhereThePortalHasARegistry) {
  {
    FakePortal portal({});
    auto hotkeys = open();
    ASSERT_NE(hotkeys, nullptr);
    ASSERT_EQ(bind(*hotkeys, "Control+L"), Registration::registered);
    EXPECT_EQ(portal.registered_app_id(), "app.tobrin.desktop");
    EXPECT_EQ(portal.calls(),
              (std::vector<std::string>{"Register", "version", "CreateSession", "BindShortcuts"}));
  }
  FakePortal old_portal(portal_that([](auto& b) { b.registry = false; }));
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_EQ(bind(*hotkeys, "Control+L"), Registration::registered);
}

// Whatever keeps the desktop from binding is "unavailable": the program then
// tries the desktop's next way. No session stays open and nothing is held.
TEST_F(PortalShortcutTest, ADesktopThatDoesNotBindTheShortcutAnswersUnavailable) {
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
      {"no session for a program without app id",
       portal_that([](auto& b) { b.refuse_sessions = true; }), std::chrono::seconds(10)},
      // Debian 12's portal with KDE's backend, the program outside an app scope.
      {"left unbound for a program it cannot name", portal_that([](auto& b) {
         b.registry = false;
         b.binds_need_app_id = true;
       }),
       std::chrono::seconds(10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal portal(c.behaviour);
    auto hotkeys = open(c.bind_timeout);
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(bind(*hotkeys, "Alt+K"), Registration::unavailable);
    // The refused session is closed: a session binds only once.
    EXPECT_TRUE(wait_until([&] { return portal.open_sessions().empty(); }));
    EXPECT_EQ(hotkeys->setup().instructions, std::nullopt);
    EXPECT_EQ(hotkeys->setup().status, ShortcutStatus::not_held);
  }
}

// The desktop may keep its dialog open for minutes: registration answers
// when it does, and meanwhile the main loop runs on and the combination
// bound before still reaches the handler.
TEST_F(PortalShortcutTest, ARegistrationAnswersWhenTheDesktopDoesAndTheLoopRunsMeanwhile) {
  FakePortal portal(portal_that([](auto& b) { b.hold_binds = true; }));
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);

  std::optional<Registration> first;
  hotkeys->register_shortcut("Alt+F5", [&](Registration result) { first = result; });
  EXPECT_FALSE(first);  // nothing waited for the desktop in the call
  ASSERT_TRUE(wait_until([&] { return portal.held_binds() == 1; }));
  EXPECT_EQ(hotkeys->setup().status, ShortcutStatus::waiting);
  bool timer_ran = false;
  g_timeout_add(
      20,
      [](gpointer ran) -> gboolean {
        *static_cast<bool*>(ran) = true;
        return G_SOURCE_REMOVE;
      },
      &timer_ran);
  ASSERT_TRUE(wait_until([&] { return timer_ran; }));
  EXPECT_FALSE(first);
  portal.release_binds();
  ASSERT_TRUE(wait_until([&] { return first.has_value(); }));
  EXPECT_EQ(first, Registration::registered);
  const std::string old_session = portal.session_of("ALT+F5");

  std::optional<Registration> second;
  hotkeys->register_shortcut("Control+L", [&](Registration result) { second = result; });
  ASSERT_TRUE(wait_until([&] { return portal.held_binds() == 1; }));
  portal.key(old_session, "capture", true);
  ASSERT_TRUE(wait_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, (std::vector<KeyEvent>{{"Alt+F5", ports::KeyState::pressed}}));
  EXPECT_FALSE(second);
  EXPECT_EQ(hotkeys->setup().status, ShortcutStatus::held);
  portal.release_binds();
  ASSERT_TRUE(wait_until([&] { return second.has_value(); }));
  EXPECT_EQ(second, Registration::registered);
  EXPECT_EQ(hotkeys->setup().instructions, "Keys CTRL+l");
}

TEST_F(PortalShortcutTest, ChangeBindsTheNewOneFirstAndClearingClosesTheSession) {
  FakePortal portal(portal_that([](auto& b) { b.taken = {"CTRL+j"}; }));
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  ASSERT_EQ(bind(*hotkeys, "Control+L"), Registration::registered);
  const std::string old_session = portal.session_of("CTRL+l");

  // A refused change leaves the old one bound.
  EXPECT_EQ(bind(*hotkeys, "Control+J"), Registration::unavailable);
  ASSERT_TRUE(wait_until([&] { return portal.open_sessions().size() == 1; }));
  EXPECT_EQ(portal.open_sessions(), std::vector<std::string>{old_session});
  EXPECT_EQ(hotkeys->setup().status, ShortcutStatus::held);

  ASSERT_EQ(bind(*hotkeys, "Alt+F5"), Registration::registered);
  const std::string new_session = portal.session_of("ALT+F5");
  EXPECT_NE(new_session, old_session);
  EXPECT_EQ(portal.open_sessions(), (std::vector<std::string>{old_session, new_session}));
  EXPECT_EQ(hotkeys->setup().instructions, "Keys ALT+F5");

  ASSERT_TRUE(hotkeys->unregister_shortcut("Control+L"));
  ASSERT_TRUE(wait_until([&] { return portal.open_sessions().size() == 1; }));
  EXPECT_EQ(portal.open_sessions(), std::vector<std::string>{new_session});
  EXPECT_FALSE(hotkeys->unregister_shortcut("Control+L"));

  portal.key(old_session, "capture", true);
  portal.key(new_session, "capture", true);
  ASSERT_TRUE(wait_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, (std::vector<KeyEvent>{{"Alt+F5", ports::KeyState::pressed}}));

  ASSERT_TRUE(hotkeys->unregister_shortcut("Alt+F5"));
  EXPECT_TRUE(wait_until([&] { return portal.open_sessions().empty(); }));
  EXPECT_EQ(hotkeys->setup().instructions, std::nullopt);
  EXPECT_EQ(hotkeys->setup().status, ShortcutStatus::not_held);
}

TEST_F(PortalShortcutTest, AStringWithoutTriggerFormIsTakenBeforeTheDesktopIsAsked) {
  FakePortal portal({});
  auto hotkeys = open();
  ASSERT_NE(hotkeys, nullptr);
  EXPECT_EQ(testing::register_now(*hotkeys, "Hyper+L"), Registration::taken);
  EXPECT_EQ(testing::register_now(*hotkeys, "Control+l"), Registration::taken);
  EXPECT_TRUE(portal.binds().empty());
}

TEST_F(PortalShortcutTest, NoUsablePortalLeavesTheChoiceToTheNextMechanism) {
  EXPECT_EQ(open(), nullptr) << "no portal on the bus";
  FakePortal portal(portal_that([](auto& b) { b.global_shortcuts = false; }));
  EXPECT_EQ(open(), nullptr) << "a portal without global shortcuts";
}

TEST_F(PortalShortcutTest, ClosingTheProgramClosesItsSessionsAndDropsPendingAnswers) {
  {
    FakePortal portal({});
    {
      auto hotkeys = open();
      ASSERT_NE(hotkeys, nullptr);
      EXPECT_TRUE(portal.open_sessions().empty());  // none before a shortcut is asked for
      ASSERT_EQ(bind(*hotkeys, "Control+L"), Registration::registered);
      EXPECT_EQ(portal.open_sessions().size(), 1U);
    }
    EXPECT_TRUE(wait_until([&] { return portal.open_sessions().empty(); }));
  }

  FakePortal waiting(portal_that([](auto& b) { b.hold_binds = true; }));
  bool answered = false;
  {
    auto hotkeys = open();
    ASSERT_NE(hotkeys, nullptr);
    hotkeys->register_shortcut("Control+L", [&](Registration) { answered = true; });
    ASSERT_TRUE(wait_until([&] { return waiting.held_binds() == 1; }));
  }
  waiting.release_binds();
  EXPECT_TRUE(wait_until([&] { return waiting.open_sessions().empty(); }));
  // The answer that came after the end reaches nobody.
  bool settled = false;
  g_timeout_add(
      50,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &settled);
  ASSERT_TRUE(wait_until([&] { return settled; }));
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tobrin::platform
