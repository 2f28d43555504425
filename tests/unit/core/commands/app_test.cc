// The app's entry points: the setup step, the capture, the card and panel
// windows and their geometry as the commands drive them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/auth/form_encoding.h"
#include "core/desktop/capture_flow.h"
#include "core/desktop/focus_rules.h"
#include "core/desktop/launch_request.h"
#include "core/desktop/panel_window.h"
#include "core/desktop/settings_window.h"
#include "core/desktop/shortcut.h"
#include "core/desktop/tray_menu.h"
#include "core/desktop/window_events.h"
#include "support/loopback_probe.h"

namespace tobrin::testing {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

using AppTest = AppFixture;

Json size_op(const char* label, double w, double h) {
  return {{"window", label}, {"op", "size"}, {"w", w}, {"h", h}};
}
Json position_op(const char* label, double x, double y) {
  return {{"window", label}, {"op", "position"}, {"x", x}, {"y", y}};
}

// Ending the App (the quit) ends what would hold the exit up: a connect
// waiting for the browser and a card lookup whose service does not answer.
// Both are answered at once, long before their own limits, and the
// connect's port is closed.
TEST_F(AppTest, EndingTheAppCancelsAWaitingConnectAndLookup) {
  // Both limits are far longer than the test should take, so an answer that came from a limit can
  // be told from one that came from the teardown. They are set before start().
  connect_limit_ = std::chrono::seconds(30);
  request_time_limit_ = std::chrono::seconds(60);
  std::promise<void> card_requested;
  std::promise<void> answer_cards;
  // The handler reports that the lookup has reached the service and then blocks until answer_cards
  // is set. The future is shared because a handler holding a plain std::future could not be
  // copied. A second request would make set_value throw, so the test relies on exactly one.
  service_.on("POST", "/api/v1/ai/cards",
              [&card_requested, later = answer_cards.get_future().share()](const RecordedRequest&) {
                card_requested.set_value();
                later.wait();
                return FakeReply{200, R"({"status":"done","cards":[{"pos":"noun"}]})"};
              });
  start();
  std::promise<std::string> browser;
  urls_.set_observer([&browser](const Record& opened) { browser.set_value(opened["open"]); });

  std::promise<commands::CommandResult> connected;
  std::promise<commands::CommandResult> looked_up;
  commands_->invoke("settings", "connect", nlohmann::json::object(),
                    [&connected](commands::CommandResult r) { connected.set_value(std::move(r)); });
  commands_->invoke("popup", "lookup",
                    {{"notebookId", notebook_a}, {"headword", "house"}, {"hint", nullptr}},
                    [&looked_up](commands::CommandResult r) { looked_up.set_value(std::move(r)); });
  // Waiting for the opened address and for the card request proves that both commands are really
  // in flight. Without these waits the teardown could come before either had begun, and the test
  // would show nothing about cancelling.
  const std::string address = browser.get_future().get();
  card_requested.get_future().wait();
  std::uint16_t port = 0;
  // The port is taken from the redirect_uri pair of the opened address. The last colon stands
  // before the port and stoi stops at the first character that is no digit, so ":5000/callback"
  // gives 5000. Without such a pair the port stays 0.
  for (const auto& [name, value] : auth::parse_form_pairs(address.substr(address.find('?') + 1))) {
    if (name == "redirect_uri") {
      port = static_cast<std::uint16_t>(std::stoi(value.substr(value.rfind(':') + 1)));
    }
  }
  // Checked before the teardown, so that the closed port at the end is a change and not a port
  // that never listened.
  ASSERT_TRUE(port_accepts(port));

  // The commands are released before the App. Both answers are read before answer_cards is set, so
  // the lookup's result cannot come from the service's reply: it has to come from ending the App.
  commands_.reset();
  app_.reset();
  const auto connect_answer = connected.get_future().get();
  const auto lookup_answer = looked_up.get_future().get();
  answer_cards.set_value();
  ASSERT_FALSE(connect_answer);
  EXPECT_EQ(connect_answer.error(), "error");  // not "timeout": it did not wait its 30 s
  ASSERT_FALSE(lookup_answer);
  EXPECT_EQ(lookup_answer.error(), "offline");  // the exchange ended before its 60 s
  EXPECT_FALSE(port_accepts(port));
}

// The settings page made on demand is let go once its window has been
// hidden five minutes; never while a connect waits for the browser, whose
// wait the page shows and whose outcome it tells.
TEST_F(AppTest, TheHiddenSettingsPageIsKeptWhileAConnectWaits) {
  start();
  struct Case {
    const char* name;
    bool visible;
    std::chrono::milliseconds hidden_for;
    std::chrono::milliseconds left;
  };
  // Puts the settings window in the case's state and then asks for the time left. An ASSERT in a
  // lambda leaves only the lambda, so a failed show or hide skips the remaining cases of that
  // table while the test itself goes on.
  const auto check = [this](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      ASSERT_TRUE(c.visible ? windows_.show(ports::WindowId::settings)
                            : windows_.hide(ports::WindowId::settings));
      EXPECT_EQ(desktop::settings_page_time_left(*app_, c.hidden_for), c.left) << c.name;
    }
  };
  // The time left is five minutes less the time hidden, and not below zero: 2 min leaves 3 min,
  // and 60 min leaves 0 rather than -55. A visible window has the full five minutes whatever the
  // hidden time says.
  check({{"just hidden", false, 0ms, 5min},
         {"hidden two minutes", false, 2min, 3min},
         {"hidden five minutes", false, 5min, 0ms},
         {"hidden an hour", false, 60min, 0ms},
         {"shown again", true, 60min, 5min}});
  EXPECT_FALSE(desktop::settings_page_in_use(*app_));

  std::promise<void> browser;
  urls_.set_observer([&browser](const Record&) { browser.set_value(); });
  std::promise<commands::CommandResult> connected;
  commands_->invoke("settings", "connect", nlohmann::json::object(),
                    [&connected](commands::CommandResult r) { connected.set_value(std::move(r)); });
  // The command answers later, through its callback, so the opened address is the sign that the
  // connect has reached its wait for the browser.
  browser.get_future().wait();
  EXPECT_TRUE(desktop::settings_page_in_use(*app_));
  // The same hour that left 0 above now leaves the full five minutes, since a waiting connect
  // counts as use of the page even while the window is hidden.
  check({{"hidden an hour while a connect waits", false, 60min, 5min},
         {"shown while a connect waits", true, 0ms, 5min}});

  ASSERT_TRUE(call("settings", "cancel_connect"));
  // The connect's own answer is awaited before the page is asked about again, so the check below
  // does not race with the connect still ending.
  const auto answer = connected.get_future().get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "cancelled");
  EXPECT_FALSE(desktop::settings_page_in_use(*app_));
  check({{"hidden an hour once the connect ended", false, 60min, 0ms}});
}

TEST_F(AppTest, FirstStartWritesTheSettingsAddsTheLoginItemAndShowsSettings) {
  start(true);
  EXPECT_TRUE(std::filesystem::exists(config_dir_ / "settings.json"));
  // The whole log is compared, so the login item must be set exactly once. No settings file was
  // written by the test, which makes this the defaults taking effect.
  EXPECT_EQ(login_item_.log(), (std::vector<Json>{{{"login_item", true}}}));
  EXPECT_TRUE(windows_.window(ports::WindowId::settings)->visible);
  // Regular mode goes together with a visible settings window: here both are on, and in the next
  // test both are off.
  EXPECT_EQ(windows_.regular_mode(), true);
  EXPECT_EQ(hotkeys_.registered(), (std::set<std::string>{"CommandOrControl+Shift+L"}));
}

TEST_F(AppTest, StartWithSettingsAndASessionShowsNoWindow) {
  auto s = settings::default_settings();
  s.start_on_login = false;
  write_settings(s);
  start(true);
  EXPECT_FALSE(windows_.window(ports::WindowId::settings)->visible);
  EXPECT_EQ(windows_.regular_mode(), false);
  EXPECT_TRUE(login_item_.log().empty());  // off in an existing file: untouched
}

TEST_F(AppTest, StartWithoutASessionShowsSettingsAndAnUnusableShortcutIsIgnored) {
  auto s = settings::default_settings();
  s.shortcut = "Hyper+Nothing";
  write_settings(s);
  // The saved shortcut is marked as taken so that its registration fails. The start must still
  // finish, with no shortcut held.
  hotkeys_.mark_taken("Hyper+Nothing");
  // Emptying the store removes the session. The settings file exists, so the missing session is
  // what brings the settings window up here.
  store_.clear();
  start(true);
  EXPECT_TRUE(windows_.window(ports::WindowId::settings)->visible);
  EXPECT_TRUE(hotkeys_.registered().empty());
  // An existing file with the login setting on still sets the login item at start, whereas the
  // test above shows that the same setting off leaves it alone.
  EXPECT_EQ(login_item_.log(), (std::vector<Json>{{{"login_item", true}}}));
}

TEST_F(AppTest, ASavedCopyChordStartsWithoutAShortcutUntilAnotherIsChosen) {
  auto s = settings::default_settings();
  s.shortcut = "CommandOrControl+C";
  write_settings(s);
  start(true);
  EXPECT_TRUE(hotkeys_.registered().empty());
  // The refused chord stays in the settings as it was saved; only its registration is left out.
  // The page can therefore still show what the file holds until set_shortcut replaces it.
  EXPECT_EQ((*call("settings", "get_settings"))["shortcut"], "CommandOrControl+C");
  ASSERT_TRUE(call("settings", "set_shortcut", {{"shortcut", "Alt+K"}}));
  EXPECT_EQ(hotkeys_.registered(), (std::set<std::string>{"Alt+K"}));
}

TEST_F(AppTest, CaptureTakesAccessibilityThenClipboardThenNothing) {
  start();
  workspace_.set_app("Editor");
  // The bounds are x 10, y 20, width 30 and height 15. The card goes 12 below the lower edge of
  // the selection, so its y is 20 + 15 + 12 = 47.
  accessibility_.set_selection(
      ports::AccessibilitySelection{"word", "a word here", {{10, 20, 30, 15}}});
  desktop::capture_selection(*app_);
  // The first star unwraps the result of snapshot(), the second the slot itself, which is empty
  // when no capture is held.
  auto capture = **app_->state.capture_slot.snapshot();
  EXPECT_EQ(capture.via, capture::CaptureVia::accessibility);
  EXPECT_EQ(capture.app, "Editor");
  EXPECT_EQ(capture.permission, capture::Permission::not_needed);
  EXPECT_EQ(windows_.window(ports::WindowId::popup)->position.y,
            20 + 15 + 12);  // below the selection

  // With no selection from accessibility the capture falls back to copying. The clipboard gives
  // text but no place on the screen, hence no bounds.
  accessibility_.set_selection(std::nullopt);
  clipboard_.set_text("copied");
  desktop::capture_selection(*app_);
  capture = **app_->state.capture_slot.snapshot();
  EXPECT_EQ(capture.via, capture::CaptureVia::clipboard);
  EXPECT_EQ(capture.text, "copied");
  EXPECT_FALSE(capture.bounds);

  clipboard_.set_text(std::nullopt);
  // Without the permission the copy is not even tried. The capture still exists, with via none and
  // the missing permission recorded in it.
  workspace_.set_permission(capture::Permission::missing);
  desktop::capture_selection(*app_);
  capture = **app_->state.capture_slot.snapshot();
  EXPECT_EQ(capture.via, capture::CaptureVia::none);
  EXPECT_EQ(capture.permission, capture::Permission::missing);
  EXPECT_EQ(clipboard_.copies(),
            1);  // only when there was no selection, never without the permission
  // Three captures, three openings: the card opens even when nothing could be read.
  EXPECT_EQ(events_.count_event("popup:open"), 3u);
}

TEST_F(AppTest, FocusedPasswordFieldEndsTheCaptureWithNothingRead) {
  start();
  workspace_.set_app("Browser");
  // Whatever the clipboard would give (a password sitting in PRIMARY), it is
  // never asked.
  clipboard_.set_text("hunter2");
  // A focused password field ends the capture before either source is used. The app's name is
  // still recorded and the card still opens, but text, context and bounds stay empty.
  accessibility_.set_password_field(true);
  desktop::capture_selection(*app_);
  const auto capture = **app_->state.capture_slot.snapshot();
  EXPECT_EQ(capture.via, capture::CaptureVia::none);
  EXPECT_FALSE(capture.text);
  EXPECT_FALSE(capture.context);
  EXPECT_FALSE(capture.bounds);
  EXPECT_EQ(capture.app, "Browser");
  EXPECT_EQ(clipboard_.copies(), 0);
  EXPECT_EQ(events_.count_event("popup:open"), 1u);
}

TEST_F(AppTest, ShortcutPressCapturesOnItsOwnThreadAndReleaseDoesNothing) {
  start();
  clipboard_.set_text("pressed");
  ASSERT_TRUE(hotkeys_.fire("CommandOrControl+Shift+L", ports::KeyState::released));
  // A capture runs on another thread, so the count is read only once the work is done. Without the
  // wait, a capture wrongly started by the release could arrive after the check and go unnoticed.
  app_->activity.wait_idle();
  EXPECT_EQ(events_.count_event("popup:open"), 0u);
  ASSERT_TRUE(hotkeys_.fire("CommandOrControl+Shift+L", ports::KeyState::pressed));
  app_->activity.wait_idle();
  EXPECT_EQ(events_.count_event("popup:open"), 1u);
  EXPECT_EQ((*app_->state.capture_slot.snapshot())->text, "pressed");
}

TEST_F(AppTest, HidePopupEmptiesTheSlotAndYieldsFocusUnlessSettingsIsVisible) {
  start();
  desktop::on_settings_close_requested(*app_);  // the first start showed it
  desktop::present_capture(
      *app_, capture::Capture{std::nullopt, std::nullopt, "x", std::nullopt, std::nullopt,
                              capture::Permission::granted, capture::CaptureVia::service});
  ASSERT_TRUE(call("popup", "hide_popup"));
  EXPECT_FALSE(*app_->state.capture_slot.snapshot());
  // With the settings hidden, closing the card gives the focus back once. Below, with the settings
  // visible, the count stays at 1, since the focus may then stay with the program's own window.
  EXPECT_EQ(windows_.focus_yields(), 1);
  desktop::show_settings_window(*app_);
  ASSERT_TRUE(call("popup", "hide_popup"));
  EXPECT_EQ(windows_.focus_yields(), 1);
  desktop::on_settings_close_requested(*app_);
  EXPECT_FALSE(windows_.window(ports::WindowId::settings)->visible);
  EXPECT_EQ(windows_.regular_mode(), false);
}

TEST_F(AppTest, FitPopupClampsAndRejectsNonNumbers) {
  start();
  struct Case {
    Json height;
    std::optional<double> applied;
  };
  // Heights are held between 120 and 620: 50 becomes 120, 900 becomes 620, and 300.5 passes
  // through without rounding. A string is refused and has no applied height.
  const Case cases[] = {{50, 120}, {900, 620}, {300.5, 300.5}, {"tall", std::nullopt}};
  for (const auto& c : cases) {
    auto answer = call("popup", "fit_popup", {{"height", c.height}});
    EXPECT_EQ(answer.has_value(), c.applied.has_value()) << c.height;
    if (c.applied) {
      EXPECT_EQ(windows_.window(ports::WindowId::popup)->size.height, *c.applied) << c.height;
      // Only the height is the page's to choose; the width stays 360 throughout.
      EXPECT_EQ(windows_.window(ports::WindowId::popup)->size.width, 360);
    }
  }
  windows_.fail_window(ports::WindowId::popup, true);
  auto failed = call("popup", "fit_popup", {{"height", 200}});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error(), "error");  // the window operation's own message
}

TEST_F(AppTest, PopupAboveASelectionGrowsUpwards) {
  start();
  // A selection near the bottom: the card opens above it.
  desktop::present_capture(*app_, capture::Capture{{{100, 850, 40, 20}},
                                                   std::nullopt,
                                                   "x",
                                                   std::nullopt,
                                                   std::nullopt,
                                                   capture::Permission::granted,
                                                   capture::CaptureVia::accessibility});
  // Below the selection the card would start at 850 + 20 + 12 = 882. It opens above instead, with
  // its bottom edge 12 over the selection's top, at 838.
  auto card = *windows_.window(ports::WindowId::popup);
  EXPECT_EQ(card.position.y + card.size.height, 850 - 12);
  // A card above the selection has to move when its height changes: at height 200 its y becomes
  // 838 - 200 = 638. Keeping the old y would cover the selection or leave a gap.
  ASSERT_TRUE(call("popup", "fit_popup", {{"height", 200}}));
  card = *windows_.window(ports::WindowId::popup);
  EXPECT_EQ(card.size.height, 200);
  EXPECT_EQ(card.position.y + card.size.height, 850 - 12);  // the bottom edge stays
}

TEST_F(AppTest, FitPanelClampsAndKeepsTheHeightForTheNextOpening) {
  start();
  // The panel has limits of its own: 100 becomes 160 and 1000 becomes 640. The refused null below
  // must leave the 500 set before it in place, which the next opening shows.
  ASSERT_TRUE(call("panel", "fit_panel", {{"height", 100}}));
  EXPECT_EQ(windows_.window(ports::WindowId::panel)->size.height, 160);
  ASSERT_TRUE(call("panel", "fit_panel", {{"height", 1000}}));
  EXPECT_EQ(windows_.window(ports::WindowId::panel)->size.height, 640);
  ASSERT_TRUE(call("panel", "fit_panel", {{"height", 500}}));
  EXPECT_FALSE(call("panel", "fit_panel", {{"height", nullptr}}));
  // The log is cleared so that entry 0 is the first step of the opening, which sizes the panel
  // before anything else.
  windows_.clear_log();
  desktop::toggle_panel(*app_, {ports::TrayEventKind::click,
                                ports::MouseButton::left,
                                ports::ButtonState::down,
                                {1200, 0, 24, 24}});
  EXPECT_EQ(windows_.log()[0], size_op("panel", 340, 500));
}

TEST_F(AppTest, TogglePanelPlacesByDisplayAndWaitsThreeHundredMsAfterHiding) {
  // The 1440 x 900 display at scale factor 2, reported in device pixels.
  windows_.set_displays({{{0, 0, 2880, 1800}, {0, 50, 2880, 1750}, 2}});
  start();
  desktop::on_settings_close_requested(*app_);  // the first start showed it
  windows_.clear_log();
  const ports::TrayEvent press{ports::TrayEventKind::click,
                               ports::MouseButton::left,
                               ports::ButtonState::down,
                               {2400, 0, 48, 48}};
  auto right = press;
  right.button = ports::MouseButton::right;
  // Only the left button opens the panel; the right press must not cause a single window
  // operation.
  desktop::toggle_panel(*app_, right);
  EXPECT_TRUE(windows_.log().empty());

  desktop::toggle_panel(*app_, press);
  // The icon's rectangle is divided by the scale of 2, giving x 1200 and width 24. The panel is
  // centred on it: 1200 + 12 - 340 / 2 = 1042. Size and position come before show, so the panel
  // does not appear in one place and jump to another. 420 is the height used when no fit_panel
  // came before.
  const std::vector<Json> opened = {size_op("panel", 340, 420),
                                    position_op("panel", 1042, 31),
                                    {{"window", "panel"}, {"op", "show"}},
                                    {{"window", "panel"}, {"op", "focus"}}};
  EXPECT_EQ(windows_.log(), opened);
  EXPECT_EQ(events_.count_event("panel:open"), 1u);

  // The press first takes the focus away: the panel hides itself...
  desktop::on_window_event(*app_, ports::WindowId::panel, ports::WindowEvent::focus_lost);
  EXPECT_EQ(windows_.focus_yields(), 0);
  // The limit counts from the hiding: 299 ms is too early and 300 ms is enough. The ignored press
  // must not restart the count, or the press 1 ms later would be ignored too.
  advance(299ms);
  desktop::toggle_panel(*app_, press);  // ...and the click does not reopen it
  EXPECT_FALSE(windows_.window(ports::WindowId::panel)->visible);
  advance(1ms);
  desktop::toggle_panel(*app_, press);
  EXPECT_TRUE(windows_.window(ports::WindowId::panel)->visible);
  desktop::toggle_panel(*app_, press);  // visible: hide with focus return
  EXPECT_FALSE(windows_.window(ports::WindowId::panel)->visible);
  EXPECT_EQ(windows_.focus_yields(), 1);
}

TEST_F(AppTest, PanelAddOpensTheCardAgainstTheIconAsATypedCapture) {
  start();
  // The opening press carries the icon's rectangle, and the card is placed by it later: y 0 + 24
  // high + 12 gap = 36.
  desktop::toggle_panel(*app_, {ports::TrayEventKind::click,
                                ports::MouseButton::left,
                                ports::ButtonState::down,
                                {1200, 0, 24, 24}});
  // Text that is only spaces is refused. Other text is trimmed before it becomes the capture, so "
  // word  " arrives as "word".
  EXPECT_EQ(call("panel", "panel_add", {{"text", "   "}}).error(), "error");
  ASSERT_TRUE(call("panel", "panel_add", {{"text", "  word  "}}));
  EXPECT_FALSE(windows_.window(ports::WindowId::panel)->visible);
  EXPECT_TRUE(windows_.window(ports::WindowId::popup)->visible);
  EXPECT_EQ(windows_.window(ports::WindowId::popup)->position.y, 24 + 12);
  auto state = call("popup", "state");
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["capture"]["text"], "word");
  EXPECT_EQ((*state)["capture"]["via"], "typed");
}

TEST_F(AppTest, MenuAndSecondInstance) {
  start();
  desktop::on_menu_event(*app_, "open");
  // The whole log is compared, so "open" must open the address once and nothing else may have been
  // opened before it.
  EXPECT_EQ(urls_.log(), (std::vector<Json>{{{"open", "http://web.example/"}}}));
  desktop::on_second_instance(*app_);
  EXPECT_TRUE(windows_.window(ports::WindowId::settings)->visible);
  desktop::on_menu_event(*app_, "unknown");
  desktop::on_menu_event(*app_, "quit");
  EXPECT_EQ(windows_.exit_status(), 0);
}

// What the desktop reports of a window, with the three windows visible and a
// capture on the card: which windows stay visible after it.
TEST_F(AppTest, WindowEventsHideOnlyTheWindowTheirRuleNames) {
  start();
  using ports::WindowEvent;
  struct Case {
    ports::WindowId window;
    WindowEvent event;
    bool popup, panel, settings;
  };
  // Each row gives the event and then the expected visibility of popup, panel and settings. A
  // close request hides the settings alone, losing the focus hides the popup or the panel alone,
  // and gaining it hides nothing.
  const Case cases[] = {
      {ports::WindowId::settings, WindowEvent::close_requested, true, true, false},
      {ports::WindowId::popup, WindowEvent::close_requested, true, true, true},
      {ports::WindowId::panel, WindowEvent::close_requested, true, true, true},
      {ports::WindowId::popup, WindowEvent::focus_lost, false, true, true},
      {ports::WindowId::panel, WindowEvent::focus_lost, true, false, true},
      {ports::WindowId::settings, WindowEvent::focus_lost, true, true, true},
      {ports::WindowId::popup, WindowEvent::focus_gained, true, true, true},
      {ports::WindowId::settings, WindowEvent::focus_gained, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ports::window_label(c.window)) + " " +
                 std::to_string(static_cast<int>(c.event)));
    // Every round starts from the same state, because the one before may have hidden a window or
    // left regular mode.
    desktop::present_capture(
        *app_, capture::Capture{std::nullopt, std::nullopt, "x", std::nullopt, std::nullopt,
                                capture::Permission::granted, capture::CaptureVia::service});
    for (const ports::WindowId window : ports::every_window) {
      ASSERT_TRUE(app_->platform.windows.show(window));
    }
    app_->platform.windows.set_regular_mode(true);
    desktop::on_window_event(*app_, c.window, c.event);
    EXPECT_EQ(windows_.window(ports::WindowId::popup)->visible, c.popup);
    EXPECT_EQ(windows_.window(ports::WindowId::panel)->visible, c.panel);
    EXPECT_EQ(windows_.window(ports::WindowId::settings)->visible, c.settings);
    // Hidden settings leave the taskbar; the focus stays where it went.
    EXPECT_EQ(windows_.regular_mode(), c.settings);
    // The count runs on over all rounds, so one yield in any of them fails this check from then
    // on.
    EXPECT_EQ(windows_.focus_yields(), 0);
    // A card that lost the focus keeps its capture for the next opening.
    EXPECT_TRUE(*app_->state.capture_slot.snapshot());
  }
}

TEST(LaunchRequestTest, OnlyTheCaptureArgumentAsksForACapture) {
  using desktop::LaunchRequest;
  // The first argument is the program's path and is skipped; after it "--capture" may stand
  // anywhere but must match in full. An empty list is allowed and shows the settings.
  const struct {
    std::vector<std::string> args;
    LaunchRequest expected;
  } cases[] = {
      {{}, LaunchRequest::show_settings},
      {{"tobrin"}, LaunchRequest::show_settings},
      {{"tobrin", "--capture"}, LaunchRequest::capture},
      {{"/usr/bin/tobrin", "--sync", "--capture"}, LaunchRequest::capture},
      // The program's own path never counts, nor a look-alike argument.
      {{"--capture"}, LaunchRequest::show_settings},
      {{"tobrin", "--capture=1"}, LaunchRequest::show_settings},
      {{"tobrin", "capture"}, LaunchRequest::show_settings},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop::launch_request(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
}

// `--capture` handed to the running copy does what a press does; any other
// launch only brings the settings window.
TEST_F(AppTest, ALaterLaunchCapturesOrShowsTheSettings) {
  start();
  desktop::on_settings_close_requested(*app_);  // the first start showed it
  workspace_.set_app("Editor");
  accessibility_.set_selection(ports::AccessibilitySelection{"word", "a word here", {}});
  desktop::on_launch_request(*app_, desktop::LaunchRequest::capture);
  app_->activity.wait_idle();
  EXPECT_FALSE(windows_.window(ports::WindowId::settings)->visible);
  EXPECT_TRUE(windows_.window(ports::WindowId::popup)->visible);
  EXPECT_EQ(events_.count_event("popup:open"), 1u);
  const auto capture = **app_->state.capture_slot.snapshot();
  EXPECT_EQ(capture.text, "word");
  EXPECT_EQ(capture.app, "Editor");
  EXPECT_EQ(capture.via, capture::CaptureVia::accessibility);

  desktop::on_launch_request(*app_, desktop::LaunchRequest::show_settings);
  // Waiting here gives a wrongly started capture the time to finish, so that the unchanged count
  // below means none was started.
  app_->activity.wait_idle();
  EXPECT_TRUE(windows_.window(ports::WindowId::settings)->visible);
  EXPECT_EQ(events_.count_event("popup:open"), 1u);
}

TEST_F(AppTest, PoisonedCaptureLockRejectsHidePopupAndState) {
  start();
  try {
    // The exception unwinds through the held lock, which leaves the slot poisoned. From then on
    // commands that need the slot answer "lock" instead of using a capture that may be half
    // changed.
    auto held = app_->state.capture_slot.lock();
    throw std::runtime_error("failed while holding the capture");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call("popup", "hide_popup").error(), "lock");
  EXPECT_EQ(call("popup", "state").error(), "lock");
}

}  // namespace
}  // namespace tobrin::testing
