/*
 * Runs the commands for settings, shortcuts, notebook, accessibility and web pages against the
 * fixture's fakes, which record what they were asked to do. A test usually calls start(), invokes
 * a command as one window, and compares the answer with the saved settings, the fakes' logs and
 * the number of "settings:changed" events. These have to agree: a refused change leaves the
 * settings alone and sends no event. Where the desktop answers later, commands_->invoke() with a
 * callback takes the place of call(), and answer_waiting() delivers the answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/commands/command_table.h"

namespace tobrin::testing {
namespace {

using nlohmann::json;
using Json = nlohmann::ordered_json;

using SettingsCommandsTest = AppFixture;

TEST_F(SettingsCommandsTest, CommandsFromWindowsWithoutTheGrantAreRefusedWithoutEffect) {
  start();
  // Besides known commands called from the wrong window, the rows hold an unknown window, an
  // unknown command and "Settings", which shows that labels are matched with their case.
  const std::vector<std::pair<const char*, json>> refused = {
      {"popup", {{"cmd", "quit"}, {"args", json::object()}}},
      {"panel", {{"cmd", "set_shortcut"}, {"args", {{"shortcut", "Alt+K"}}}}},
      {"panel", {{"cmd", "lookup"}, {"args", {{"notebookId", notebook_a}, {"headword", "x"}}}}},
      {"popup", {{"cmd", "open_web"}, {"args", {{"wordId", nullptr}}}}},
      {"settings", {{"cmd", "hide_panel"}, {"args", json::object()}}},
      {"nowhere", {{"cmd", "state"}, {"args", json::object()}}},
      {"Settings", {{"cmd", "get_settings"}, {"args", json::object()}}},
      {"settings", {{"cmd", "no_such_command"}, {"args", json::object()}}},
  };
  for (const auto& [label, line] : refused) {
    EXPECT_FALSE(call(label, line["cmd"].get<std::string>(), line["args"])) << line;
  }
  EXPECT_FALSE(windows_.exit_status());
  EXPECT_TRUE(urls_.log().empty());
  EXPECT_TRUE(hotkeys_.log().empty());
  EXPECT_TRUE(windows_.log().empty());
  // Starting sends no request by itself, so the list has to be empty here.
  EXPECT_TRUE(service_.requests().empty());
}

// Needs no running app: the grants are asked for directly, by window and command name.
TEST(Grants, FollowTheTablePerWindow) {
  struct Case {
    const char* command;
    bool popup, panel, settings;
  };
  const Case cases[] = {
      {"state", true, true, true},          {"lookup", true, false, false},
      {"recent", false, true, false},       {"get_settings", false, false, true},
      {"accessibility", true, false, true}, {"open_settings", true, true, false},
      {"quit", false, true, false},         {"fit_popup", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands::is_granted(ports::WindowId::popup, c.command), c.popup) << c.command;
    EXPECT_EQ(commands::is_granted(ports::WindowId::panel, c.command), c.panel) << c.command;
    EXPECT_EQ(commands::is_granted(ports::WindowId::settings, c.command), c.settings) << c.command;
  }
}

// The arguments a row describes (what the pages are checked against) are the
// ones its readers take: each key, left out or of another JSON type, is the
// one refused, in the words of its type.
TEST_F(SettingsCommandsTest, DescribedArgumentsAreTheOnesTheReadersRefuse) {
  start();
  // The values only have to be of the right JSON type: the planted argument is refused before the
  // command could object to "x" as an identifier. The types "string" and "any" both take the last
  // return.
  const auto good = [](std::string_view type) {
    if (type == "boolean") {
      return Json(true);
    }
    if (type == "number") {
      return Json(1);
    }
    return Json("x");
  };
  for (const commands::CommandRow& row : commands::command_table()) {
    // A window that holds the grant, so that the refusal comes from the arguments and not from the
    // caller.
    const std::string_view label = commands::caller_labels(row.callers).front();
    for (const commands::ArgumentSpec& planted : row.arguments) {
      Json args = Json::object();
      // All the other arguments are present and well typed, which leaves the planted key as the
      // only possible reason for a refusal.
      for (const commands::ArgumentSpec& other : row.arguments) {
        if (other.key != planted.key) {
          args[std::string(other.key)] = good(other.type);
        }
      }
      const std::string key(planted.key);
      // A nullable argument may be left out, so there is no refusal to expect for it.
      if (!planted.nullable) {
        const auto missing = call(label, row.name, args);
        ASSERT_FALSE(missing) << row.name << " " << key;
        EXPECT_EQ(missing.error(), "missing argument " + key) << row.name;
      }
      if (planted.type != "any") {
        // An array is neither a boolean, a number nor a string, so one wrong value serves these
        // types. "any" is skipped because it has no wrong type.
        args[key] = Json::array();
        const auto wrong = call(label, row.name, args);
        ASSERT_FALSE(wrong) << row.name << " " << key;
        // For the hint of lookup this builds "argument hint must be a string or null".
        std::string refusal = "argument " + key + " must be a ";
        refusal += planted.type;
        if (planted.nullable) {
          refusal += " or null";
        }
        EXPECT_EQ(wrong.error(), refusal) << row.name;
      }
    }
  }
  // The loop above proves nothing for a row that describes nothing.
  const auto* lookup = commands::find_command("lookup");
  ASSERT_NE(lookup, nullptr);
  std::vector<std::string> lookup_arguments;
  for (const auto& argument : lookup->arguments) {
    // Spelled as key:type, with a question mark for a nullable one, so that one comparison covers
    // all three properties and the order.
    lookup_arguments.push_back(std::string(argument.key) + ":" + std::string(argument.type) +
                               (argument.nullable ? "?" : ""));
  }
  EXPECT_EQ(lookup_arguments,
            (std::vector<std::string>{"notebookId:string", "headword:string", "hint:string?"}));
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SettingsCommandsTest, ShortcutChangeRegistersTheNewOneBeforeReleasingTheOld) {
  start();
  auto answer = call("settings", "set_shortcut", {{"shortcut", "Alt+K"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "Alt+K");
  // The order matters: if the new combination cannot be had, the old one has not been given up
  // yet.
  const std::vector<Json> expected = {
      {{"hotkey", "register"}, {"accelerator", "Alt+K"}, {"ok", true}},
      {{"hotkey", "unregister"}, {"accelerator", "CommandOrControl+Shift+L"}, {"ok", true}}};
  EXPECT_EQ(hotkeys_.log(), expected);
  EXPECT_EQ(saved_settings().shortcut, "Alt+K");
  EXPECT_EQ(events_.count_event("settings:changed"), 1u);
}

TEST_F(SettingsCommandsTest, TakenShortcutKeepsTheOldOne) {
  hotkeys_.mark_taken("Alt+T");
  start();
  auto answer = call("settings", "set_shortcut", {{"shortcut", "Alt+T"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "taken");
  // The failed registration left the old combination held, so the user is never without a
  // shortcut.
  EXPECT_EQ(hotkeys_.registered(), (std::set<std::string>{"CommandOrControl+Shift+L"}));
  EXPECT_EQ(saved_settings().shortcut, "CommandOrControl+Shift+L");
  EXPECT_EQ(events_.count_event("settings:changed"), 0u);
}

// A desktop that asks the user first answers a while later: the page's call
// waits for it, and nothing is saved or released before.
TEST_F(SettingsCommandsTest, AShortcutChangeAnswersWhenTheDesktopDoes) {
  start();
  // Set after start(), so the registration made at start is answered at once and only the change
  // below has to wait.
  hotkeys_.answer_later(true);
  // The row that succeeds has to come last: it saves Alt+K, while each round begins by expecting
  // the default combination. Both ways the desktop can decline reach the page as "taken".
  const struct {
    const char* name;
    std::optional<ports::Registration> desktop;
    std::optional<std::string> error;  // the page's rejection, none: saved
  } cases[] = {
      {"refused", ports::Registration::unavailable, "taken"},
      {"taken", ports::Registration::taken, "taken"},
      {"bound", ports::Registration::registered, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<commands::CommandResult> answer;
    commands_->invoke("settings", "set_shortcut", {{"shortcut", "Alt+K"}},
                      [&](commands::CommandResult result) { answer = std::move(result); });
    // The call has returned, but its callback has not run yet.
    EXPECT_FALSE(answer);
    EXPECT_EQ(saved_settings().shortcut, "CommandOrControl+Shift+L");
    EXPECT_EQ(hotkeys_.registered(), std::set<std::string>{"CommandOrControl+Shift+L"});
    // The count shows that exactly one registration was waiting, so no earlier row left one
    // behind.
    ASSERT_EQ(hotkeys_.answer_waiting(c.desktop), 1U);
    ASSERT_TRUE(answer);
    if (c.error) {
      ASSERT_FALSE(*answer);
      EXPECT_EQ(answer->error(), *c.error);
      EXPECT_EQ(saved_settings().shortcut, "CommandOrControl+Shift+L");
      EXPECT_EQ(events_.count_event("settings:changed"), 0u);
      continue;
    }
    ASSERT_TRUE(*answer);
    EXPECT_EQ(**answer, "Alt+K");
    EXPECT_EQ(saved_settings().shortcut, "Alt+K");
    EXPECT_EQ(hotkeys_.registered(), std::set<std::string>{"Alt+K"});
    EXPECT_EQ(events_.count_event("settings:changed"), 1u);
  }
}

// Two changes asked for before the desktop answered the first: each one
// releases the combination saved when it is answered, so only the last one
// stays.
TEST_F(SettingsCommandsTest, OverlappingChangesReleaseOneAnotherInTurn) {
  start();
  hotkeys_.answer_later(true);
  std::vector<commands::CommandResult> answers;
  for (const char* shortcut : {"Alt+K", "Alt+J"}) {
    commands_->invoke(
        "settings", "set_shortcut", {{"shortcut", shortcut}},
        [&](commands::CommandResult result) { answers.push_back(std::move(result)); });
  }
  // Both requests are answered in the order they were made. Alt+K is saved and releases the
  // default, then Alt+J is saved and releases Alt+K. Releasing the combination that was saved when
  // the change was asked for would leave Alt+K registered.
  ASSERT_EQ(hotkeys_.answer_waiting(), 2U);
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(*answers[0], "Alt+K");
  EXPECT_EQ(*answers[1], "Alt+J");
  EXPECT_EQ(hotkeys_.registered(), std::set<std::string>{"Alt+J"});
  EXPECT_EQ(saved_settings().shortcut, "Alt+J");
}

// The start does not wait for the desktop either: the settings window reads
// "waiting", and the answer, when it comes, redraws it.
TEST_F(SettingsCommandsTest, TheStartsRegistrationIsReportedWhenTheDesktopAnswers) {
  // Set before start(), unlike in the tests above, because here the registration made at start is
  // the one that has to wait.
  hotkeys_.answer_later(true);
  start();
  EXPECT_EQ((*call("settings", "get_settings"))["shortcutSetup"]["status"], "waiting");
  ASSERT_EQ(hotkeys_.answer_waiting(ports::Registration::unavailable), 1U);
  // An unavailable registration shows as "not_held"; the start itself still succeeds.
  EXPECT_EQ((*call("settings", "get_settings"))["shortcutSetup"]["status"], "not_held");
  EXPECT_EQ(events_.count_event("settings:changed"), 1u);
}

// The program ends while the desktop's dialog is still open: the page's call
// settles with "error", and the late answer changes nothing.
TEST_F(SettingsCommandsTest, AChangeStillWaitingWhenTheProgramEndsAnswersError) {
  start();
  hotkeys_.answer_later(true);
  std::optional<commands::CommandResult> answer;
  commands_->invoke("settings", "set_shortcut", {{"shortcut", "Alt+K"}},
                    [&](commands::CommandResult result) { answer = std::move(result); });
  // The hotkeys outlive both objects and still hold the waiting request, so the answer below
  // arrives after the command and the app are gone.
  commands_.reset();
  app_.reset();
  ASSERT_EQ(hotkeys_.answer_waiting(), 1U);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), "error");
  EXPECT_EQ(saved_settings().shortcut, "CommandOrControl+Shift+L");
}

TEST_F(SettingsCommandsTest, ChordsTheCopyPostsAreTakenBeforeAnyRegistration) {
  start();
  // The page gets the same "taken" as for a combination held elsewhere, but here the hotkeys are
  // never asked.
  for (const char* chord : {"CommandOrControl+C", "Control+Shift+C"}) {
    auto answer = call("settings", "set_shortcut", {{"shortcut", chord}});
    ASSERT_FALSE(answer) << chord;
    EXPECT_EQ(answer.error(), "taken") << chord;
  }
  EXPECT_TRUE(hotkeys_.log().empty());
  EXPECT_EQ(hotkeys_.registered(), (std::set<std::string>{"CommandOrControl+Shift+L"}));
  EXPECT_EQ(saved_settings().shortcut, "CommandOrControl+Shift+L");
  EXPECT_EQ(events_.count_event("settings:changed"), 0u);
}

// Choosing the saved combination again is a success with no work: it is not registered anew, and
// no window is told to redraw.
TEST_F(SettingsCommandsTest, SameShortcutAnswersAtOnce) {
  start();
  auto answer = call("settings", "set_shortcut", {{"shortcut", "CommandOrControl+Shift+L"}});
  ASSERT_TRUE(answer);
  EXPECT_TRUE(hotkeys_.log().empty());
  EXPECT_EQ(events_.count_event("settings:changed"), 0u);
}

TEST_F(SettingsCommandsTest, StartOnLoginAndAppInfo) {
  start();
  ASSERT_TRUE(call("settings", "set_start_on_login", {{"on", false}}));
  EXPECT_FALSE(saved_settings().start_on_login);
  // The switch changes both the saved setting and the login item of the system, and the two have
  // to agree.
  EXPECT_FALSE(login_item_.enabled());
  auto info = call("settings", "app_info");
  ASSERT_TRUE(info);
  // The whole text is compared, so a member added, renamed or moved in the answer fails here.
  EXPECT_EQ(info->dump(), R"({"version":"0.1.1","apiOrigin":")" + service_.origin() +
                              R"(","appOrigin":"http://web.example","autostartEnabled":false})");
  auto got = call("settings", "get_settings");
  ASSERT_TRUE(got);
  EXPECT_EQ(
      got->dump(),
      R"({"shortcut":"CommandOrControl+Shift+L","startOnLogin":false,"developmentBuild":false,)"
      R"("shortcutSetup":{"mechanism":"own_grab","instructions":null,"needsAgreement":false,)"
      R"("agreed":false,"status":"held","desktopName":null}})");
  // A string is refused, not converted to a boolean.
  EXPECT_FALSE(call("settings", "set_start_on_login", {{"on", "yes"}}));
}

// The settings page tells the mechanisms apart by these names.
TEST_F(SettingsCommandsTest, EachMechanismReachesThePageByItsName) {
  start();
  using enum ports::ShortcutMechanism;
  const std::pair<ports::ShortcutMechanism, const char*> cases[] = {
      {own_grab, "own_grab"},
      {desktop_request, "desktop_request"},
      {desktop_service, "desktop_service"},
      {desktop_settings, "desktop_settings"},
      {compositor_config, "compositor_config"},
      {by_hand, "by_hand"},
  };
  for (const auto& [mechanism, name] : cases) {
    // The setup is replaced while the app runs, and the next get_settings shows it, so the rows
    // need no restart.
    hotkeys_.set_setup({.mechanism = mechanism,
                        .instructions = std::nullopt,
                        .needs_agreement = false,
                        .agreed = false,
                        .status = ports::ShortcutStatus::held,
                        .desktop_name = {}});
    EXPECT_EQ((*call("settings", "get_settings"))["shortcutSetup"]["mechanism"], name);
  }
}

// GNOME's custom shortcut: the settings page shows the setup and passes on
// the user's answer for the saved combination.
TEST_F(SettingsCommandsTest, DesktopShortcutAnswerGoesToTheHotkeysForTheSavedCombination) {
  start();
  // The setup at this point needs no agreement, so there is nothing to answer and the call fails.
  EXPECT_EQ(call("settings", "answer_desktop_shortcut", {{"agreed", true}}).error(), "error");
  EXPECT_EQ(events_.count_event("settings:changed"), 0u);

  hotkeys_.set_setup({.mechanism = ports::ShortcutMechanism::desktop_settings,
                      .instructions = std::nullopt,
                      .needs_agreement = true,
                      .agreed = false,
                      .desktop_name = "GNOME"});
  // Moves the saved combination away from the default, so the log can show which one the answer
  // was passed on for.
  ASSERT_TRUE(call("settings", "set_shortcut", {{"shortcut", "Alt+K"}}));
  auto answer = call("settings", "answer_desktop_shortcut", {{"agreed", true}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(),
            R"({"mechanism":"desktop_settings","instructions":null,"needsAgreement":true,)"
            R"("agreed":true,"status":"held","desktopName":"GNOME"})");
  EXPECT_EQ((*call("settings", "get_settings"))["shortcutSetup"]["agreed"], true);
  ASSERT_TRUE(call("settings", "answer_desktop_shortcut", {{"agreed", false}}));
  EXPECT_EQ((*call("settings", "get_settings"))["shortcutSetup"]["agreed"], false);
  EXPECT_FALSE(call("settings", "answer_desktop_shortcut", {{"agreed", "yes"}}));
  EXPECT_FALSE(call("popup", "answer_desktop_shortcut", {{"agreed", true}}));
  const auto answers = hotkeys_.log();
  // The three are the failed answer at the top, the agreement and its withdrawal. The first was
  // refused by the hotkeys and so is logged; the wrong type and the popup's call were stopped
  // before reaching them.
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                          [](const Record& r) { return r["hotkey"] == "answer"; }),
            3);
  EXPECT_EQ(answers.back(),
            (Record{{"hotkey", "answer"}, {"accelerator", "Alt+K"}, {"agreed", false}}));
}

TEST_F(SettingsCommandsTest, KeysChangedInTheDesktopsSettingsBecomeTheSavedShortcut) {
  start();
  // Stands for the user editing the keys outside the program; the saved shortcut follows without a
  // command from any page.
  hotkeys_.change_in_desktop("Super+J");
  EXPECT_EQ(saved_settings().shortcut, "Super+J");
  EXPECT_EQ((*call("settings", "get_settings"))["shortcut"], "Super+J");
  EXPECT_EQ(events_.count_event("settings:changed"), 1u);

  // The same keys again, or the copy's own chord: nothing is saved or sent.
  hotkeys_.change_in_desktop("Super+J");
  // This chord is refused as a shortcut from the desktop just as it is from the settings page, so
  // Super+J stays saved.
  hotkeys_.change_in_desktop("CommandOrControl+C");
  EXPECT_EQ(saved_settings().shortcut, "Super+J");
  EXPECT_EQ(events_.count_event("settings:changed"), 1u);
  // Nothing is registered or released by the program for it: the desktop holds it.
  EXPECT_TRUE(hotkeys_.log().empty());
}

// Keys given in the desktop's settings while the program was not running:
// followed at start where they make a usable shortcut, and registered
// instead of the saved ones (which would be written over them).
TEST_F(SettingsCommandsTest, KeysChangedInTheDesktopBeforeStartAreFollowedAtStart) {
  struct Case {
    const char* name;
    std::optional<std::string> desktop_keys;
    std::string shortcut;  // saved and registered afterwards
  };
  // The default combination is what each row starts from, and what it must end with unless the
  // desktop holds other usable keys.
  const std::string saved = settings::default_settings().shortcut;
  const std::vector<Case> cases = {
      {"changed in the desktop", "Super+J", "Super+J"},
      {"nothing the desktop holds", std::nullopt, saved},
      {"the copy's own chord", "CommandOrControl+C", saved},
      {"the saved keys", saved, saved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row is a fresh start: the running app is ended before the settings are written back.
    // The fakes live on across rows, so their logs are cleared by hand.
    commands_.reset();
    app_.reset();
    write_settings(settings::default_settings());
    hotkeys_.set_desktop_shortcut(c.desktop_keys);
    hotkeys_.clear_log();
    events_.clear_log();
    // Started this way, the log includes the registration made at start; after a plain start() the
    // other tests find it empty.
    start(true);
    EXPECT_EQ(saved_settings().shortcut, c.shortcut);
    EXPECT_EQ((*call("settings", "get_settings"))["shortcut"], c.shortcut);
    // Exactly one registration: in the first row only Super+J is registered, and the saved
    // combination is not tried before it.
    EXPECT_EQ(
        hotkeys_.log(),
        (std::vector<Record>{{{"hotkey", "register"}, {"accelerator", c.shortcut}, {"ok", true}}}));
    // Only the first row changes the settings, so it alone sends an event; the other three keep
    // the saved keys and send none.
    EXPECT_EQ(events_.count_event("settings:changed"), c.shortcut == saved ? 0U : 1U);
  }
}

TEST_F(SettingsCommandsTest, SetNotebookStoresAnyIdentifierAndRefusesOthers) {
  start();
  ASSERT_TRUE(call("panel", "set_notebook", {{"notebookId", notebook_b}}));
  EXPECT_EQ(saved_settings().notebook_id, notebook_b);
  EXPECT_EQ(events_.count_event("settings:changed"), 1u);
  // "abc" is a string and passes the decoding, so it is the check of the identifier's form that
  // answers "error". The notebook saved before stays.
  EXPECT_EQ(call("panel", "set_notebook", {{"notebookId", "abc"}}).error(), "error");
  EXPECT_EQ(saved_settings().notebook_id, notebook_b);
}

TEST_F(SettingsCommandsTest, AccessibilityReportsThePermissionAndAsksOnlyWhenMissing) {
  start();
  // Asking is allowed here, but where no permission is needed the system is not asked.
  EXPECT_EQ(*call("settings", "accessibility", {{"request", true}}), "not_needed");
  EXPECT_EQ(workspace_.requests(), 0);
  workspace_.set_permission(capture::Permission::missing);
  workspace_.grant_on_request(true);
  // The answer is the state after the request, "granted", and not the missing permission found
  // before it.
  EXPECT_EQ(*call("popup", "accessibility", {{"request", true}}), "granted");
  EXPECT_EQ(workspace_.requests(), 1);
  // No system page to open on this system: nothing is opened.
  EXPECT_TRUE(call("panel", "open_accessibility_settings")->is_null());
  EXPECT_TRUE(urls_.log().empty());
}

TEST_F(SettingsCommandsTest, OpenWebChecksTheIdentifierAndHidesThePanel) {
  start();
  // A null identifier opens the start page of the web app, and a valid one opens the page of that
  // word.
  ASSERT_TRUE(call("panel", "open_web", {{"wordId", nullptr}}));
  ASSERT_TRUE(call("panel", "open_web", {{"wordId", "01HWORD0000000000000000001"}}));
  EXPECT_EQ(call("panel", "open_web", {{"wordId", "abc"}}).error(), "error");
  const std::vector<Json> opened = {
      {{"open", "http://web.example/"}},
      {{"open", "http://web.example/words/01HWORD0000000000000000001"}}};
  EXPECT_EQ(urls_.log(), opened);
  // Two hides for three calls: the refused identifier neither opens a page nor hides the panel.
  EXPECT_EQ(windows_.count({{"window", "panel"}, {"op", "hide"}}), 2u);
}

}  // namespace
}  // namespace tobrin::testing
