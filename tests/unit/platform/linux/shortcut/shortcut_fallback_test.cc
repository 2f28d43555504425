// The program's shortcut in a KDE Plasma Wayland session, its ways as the
// program builds them (the portal, then KDE's service, then the keyboard
// settings by hand) against a portal and a kglobalaccel of the test's own on
// the private session bus: what the settings window reports after the
// start, and a change that the desktop answers only after its dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/commands/app_commands.h"
#include "core/desktop/setup.h"
#include "core/desktop/shortcut_chain.h"
#include "fake_kglobalaccel.h"
#include "fake_portal.h"
#include "platform/linux/shortcut/shortcut_ways.h"
#include "shortcut_service_fixture.h"
#include "support/fake_login_item.h"
#include "support/fake_selection_readers.h"
#include "support/fake_window_shell.h"
#include "support/fake_workspace.h"
#include "support/memory_session_store.h"
#include "support/recording_event_sink.h"
#include "support/recording_url_opener.h"

namespace tobrin::platform {
namespace {

using testing::FakeKGlobalAccel;
using testing::FakePortal;
using testing::wait_until;
using Json = nlohmann::ordered_json;

constexpr int control_shift_l = 0x06000000 | 'L';
const testing::Record popup_shown = {{"window", "popup"}, {"op", "show"}};

FakePortal::Behaviour portal_that(const std::function<void(FakePortal::Behaviour&)>& change) {
  FakePortal::Behaviour behaviour;
  change(behaviour);
  return behaviour;
}

class ShortcutFallbackTest : public testing::ShortcutServiceTest {
 protected:
  void SetUp() override {
    ShortcutServiceTest::SetUp();
    config_dir_ = std::filesystem::temp_directory_path() /
                  ("tobrin-fallback-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(config_dir_);
    windows_.set_displays({{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1}});
  }

  void TearDown() override {
    stop();
    std::filesystem::remove_all(config_dir_);
    ShortcutServiceTest::TearDown();
  }

  // The program ends (its settings file stays).
  void stop() {
    if (app_) {
      app_->activity.wait_idle();
    }
    commands_.reset();
    app_.reset();
    chain_.reset();
    events_.clear_log();
  }

  // The program's start in a KDE Wayland session, with the default shortcut.
  void start(std::chrono::milliseconds bind_timeout = std::chrono::seconds(10)) {
    auto ways = std::make_shared<ShortcutWays>(
        bus_, ShortcutWaysOptions{.portal = {.app_id = "app.tobrin.desktop",
                                             .description = "Add the selected word",
                                             .call_timeout = std::chrono::seconds(10),
                                             .bind_timeout = bind_timeout,
                                             .start_portal = false},
                                  .kde = {},
                                  .capture_command = "/usr/bin/tobrin --capture",
                                  .gnome_id = "app.tobrin.desktop",
                                  .gnome_name = "Tobrin: add the selected word"});
    chain_ = std::make_unique<desktop::ShortcutChain>(
        platform::shortcut_order({platform::DisplayServer::wayland, platform::DesktopFamily::kde}),
        [ways](ports::ShortcutMechanism mechanism) { return ways->open(mechanism); });
    auto made =
        desktop::run_setup_step({.config = {},
                                 .platform = {windows_, events_, urls_, *chain_, *chain_,
                                              login_item_, workspace_, accessibility_, clipboard_},
                                 .runtime = runtime_,
                                 .session_store = store_,
                                 .settings_directory = config_dir_,
                                 .services = nullptr});
    ASSERT_TRUE(made) << made.error();
    app_ = std::move(*made);
    commands_ = std::make_unique<commands::AppCommands>(*app_);
  }

  // The settings window's shortcutSetup.
  Json shortcut_setup() {
    std::optional<commands::CommandResult> answer;
    commands_->invoke("settings", "get_settings", Json::object(),
                      [&](commands::CommandResult result) { answer = std::move(result); });
    EXPECT_TRUE(answer && *answer);
    return answer && *answer ? (**answer)["shortcutSetup"] : Json();
  }

  std::filesystem::path config_dir_;
  runtime::TaskRuntime runtime_;
  testing::FakeWindowShell windows_;
  testing::RecordingEventSink events_;
  testing::RecordingUrlOpener urls_;
  testing::FakeLoginItem login_item_;
  testing::FakeWorkspace workspace_;
  testing::FakeAccessibilityDesktop accessibility_;
  testing::FakeClipboardDesktop clipboard_;
  testing::MemorySessionStore store_;
  std::unique_ptr<desktop::ShortcutChain> chain_;
  std::unique_ptr<desktop::App> app_;
  std::unique_ptr<commands::AppCommands> commands_;
};

// Debian 12's portal with KDE's backend binds nothing for a program it cannot
// name; a portal may refuse or never answer too. Each time KDE's own service
// takes the shortcut, and the settings window says so.
TEST_F(ShortcutFallbackTest, APortalThatDoesNotBindGivesWayToKdesService) {
  const struct {
    const char* name;
    FakePortal::Behaviour portal;
    std::chrono::milliseconds bind_timeout;
  } cases[] = {
      {"unbound", portal_that([](auto& b) {
         b.registry = false;
         b.binds_need_app_id = true;
       }),
       std::chrono::seconds(10)},
      {"refused", portal_that([](auto& b) { b.bind_response = 2; }), std::chrono::seconds(10)},
      {"no session", portal_that([](auto& b) { b.refuse_sessions = true; }),
       std::chrono::seconds(10)},
      {"no answer", portal_that([](auto& b) { b.answer_binds = false; }),
       std::chrono::milliseconds(300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePortal portal(c.portal);
    FakeKGlobalAccel kde({});
    start(c.bind_timeout);
    EXPECT_EQ(shortcut_setup()["status"], "waiting");
    ASSERT_TRUE(wait_until([&] { return shortcut_setup()["mechanism"] == "desktop_service"; }));
    EXPECT_EQ(shortcut_setup(), Json::parse(R"({"mechanism":"desktop_service","instructions":null,)"
                                            R"("needsAgreement":false,"agreed":false,)"
                                            R"("status":"held","desktopName":"KDE"})"));
    EXPECT_EQ(kde.keys(), std::vector<int>{control_shift_l});
    EXPECT_TRUE(portal.open_sessions().empty());
    // The settings window redraws with the answer.
    EXPECT_EQ(events_.count_event("settings:changed"), 1U);
    // KDE's key press opens the card.
    windows_.clear_log();
    kde.key("tobrin", "capture", true);
    EXPECT_TRUE(wait_until([&] { return windows_.count(popup_shown) == 1; }));
    stop();
  }
}

TEST_F(ShortcutFallbackTest, APortalThatBindsKeepsTheShortcutAndKdesServiceIsNotAsked) {
  FakePortal portal({});
  FakeKGlobalAccel kde({});
  start();
  ASSERT_TRUE(wait_until([&] { return shortcut_setup()["status"] == "held"; }));
  EXPECT_EQ(shortcut_setup()["mechanism"], "desktop_request");
  EXPECT_EQ(shortcut_setup()["instructions"], "Keys CTRL+SHIFT+l");
  EXPECT_TRUE(kde.registered().empty());
}

// Nothing holds the keys: KDE gave them to another action, or no service
// of KDE's runs and the user binds the command by hand.
TEST_F(ShortcutFallbackTest, WhenNoWayHoldsTheKeysTheSettingsWindowSaysSo) {
  const FakePortal::Behaviour unbound = portal_that([](auto& b) {
    b.registry = false;
    b.binds_need_app_id = true;
  });
  {
    FakePortal portal(unbound);
    FakeKGlobalAccel kde(FakeKGlobalAccel::Behaviour{
        .keys_setter = true, .legacy_setter = true, .taken = {control_shift_l}});
    start();
    ASSERT_TRUE(wait_until([&] { return shortcut_setup()["mechanism"] == "desktop_service"; }));
    EXPECT_EQ(shortcut_setup()["status"], "not_held");
    stop();
  }
  FakePortal portal(unbound);
  start();
  ASSERT_TRUE(wait_until([&] { return shortcut_setup()["mechanism"] == "by_hand"; }));
  EXPECT_EQ(shortcut_setup(), Json::parse(R"({"mechanism":"by_hand",)"
                                          R"("instructions":"/usr/bin/tobrin --capture",)"
                                          R"("needsAgreement":false,"agreed":false,)"
                                          R"("status":"unknown","desktopName":null})"));
}

// A change asked for in the settings window answers when the desktop has
// answered its dialog; the main loop serves the program meanwhile.
TEST_F(ShortcutFallbackTest, AChangeAnswersAfterTheDesktopsDialogWithoutStoppingTheLoop) {
  FakePortal portal({});
  start();
  ASSERT_TRUE(wait_until([&] { return shortcut_setup()["status"] == "held"; }));
  const std::string old_session = portal.session_of("CTRL+SHIFT+l");
  events_.clear_log();
  portal.hold_binds(true);

  std::optional<commands::CommandResult> answer;
  commands_->invoke("settings", "set_shortcut", {{"shortcut", "Alt+K"}},
                    [&](commands::CommandResult result) { answer = std::move(result); });
  ASSERT_TRUE(wait_until([&] { return portal.held_binds() == 1; }));
  // Meanwhile the settings window reads and the old keys open the card.
  EXPECT_EQ(shortcut_setup()["instructions"], "Keys CTRL+SHIFT+l");
  portal.key(old_session, "capture", true);
  EXPECT_TRUE(wait_until([&] { return windows_.count(popup_shown) == 1; }));
  EXPECT_FALSE(answer);
  EXPECT_EQ(events_.count_event("settings:changed"), 0U);

  portal.release_binds();
  ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
  ASSERT_TRUE(*answer);
  EXPECT_EQ(**answer, "Alt+K");
  EXPECT_EQ(shortcut_setup()["instructions"], "Keys ALT+k");
  EXPECT_EQ(events_.count_event("settings:changed"), 1U);
  // The old session is closed once the new keys are bound.
  EXPECT_TRUE(wait_until([&] { return portal.open_sessions().size() == 1; }));
  EXPECT_EQ(portal.open_sessions(), std::vector<std::string>{portal.session_of("ALT+k")});
}

}  // namespace
}  // namespace tobrin::platform
