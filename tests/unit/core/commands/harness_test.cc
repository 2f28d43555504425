// tobrin-harness as a separate process against the in-process fake service:
// the JSON-lines protocol end to end.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/browser.h"
#include "support/fake_service.h"

namespace tobrin::testing {
namespace {

using nlohmann::json;

// Starts the harness as a child process with a script of JSON lines on its standard input and
// checks the lines it prints. HarnessTest::run writes the script, runs the command through the
// shell and collects the output in a HarnessRun, from which with() and answer() pick lines by key
// or by command id. HTTP requests go to the fake service inside the test process. The config
// directory lasts for the whole test, so a second run finds what the first one saved. A callback
// for each line lets a test react while the harness is still running.
struct HarnessRun {
  std::vector<json> lines;
  std::string raw;
  // Stays -1 when the command could not be started or did not exit normally, so comparing it with
  // 0 covers those cases too.
  int status = -1;

  // Returns whole lines in the order they were printed. Comparing the result with a full list
  // therefore checks the count and the order as well as the content.
  std::vector<json> with(const char* key) const {
    std::vector<json> found;
    for (const auto& line : lines) {
      if (line.contains(key)) {
        found.push_back(line);
      }
    }
    return found;
  }
  // Finds the first line with this numeric id; a string id does not equal a number. A command
  // without an answer gives a null value, which tests use to show that a line was not read.
  json answer(int id) const {
    for (const auto& line : lines) {
      if (line.contains("id") && line["id"] == id) {
        return line;
      }
    }
    return nullptr;
  }
};

class HarnessTest : public ::testing::Test {
 protected:
  HarnessTest() {
    // The process id and the test's name keep tests that run at the same time apart. The directory
    // is emptied first because a process id can come round again after a run that did not clean
    // up.
    dir_ = std::filesystem::temp_directory_path() /
           ("tobrin-harness-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Answers the refresh that a start with a saved session makes. The reply carries no new
    // refresh token, only an access token, and its text holds the marker "secret-" that tests
    // search the output for.
    service_.on("POST", "/api/v1/auth/refresh", [](const RecordedRequest&) {
      return FakeReply{200, R"({"accessToken":"access-secret-1","expiresIn":3600})"};
    });
  }
  ~HarnessTest() override { std::filesystem::remove_all(dir_); }

  HarnessRun run(const std::vector<json>& input, const std::string& flags = "",
                 const std::function<void(const json&)>& on_line = {}) {
    const auto input_path = dir_ / "input.jsonl";
    {
      // The inner block closes the file, and so flushes it, before the shell opens it as input.
      std::ofstream file(input_path);
      for (const auto& line : input) {
        file << line.dump() << "\n";
      }
    }
    // The shell splits flags into separate arguments, so "--poll-ms 5" arrives as two. Only
    // standard output is piped, so whatever the process writes to standard error is not in raw.
    const std::string command = std::string(TOBRIN_HARNESS) + " --config-dir " +
                                (dir_ / "config").string() + " --api-origin " + service_.origin() +
                                " --app-origin http://web.example " + flags + " < " +
                                input_path.string();
    HarnessRun result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      return result;
    }
    char buffer[4096];
    // fgets returns at most 4095 characters at a time, so an output line has to fit in that with
    // its newline. A piece of a longer line would not parse, and json::parse throws on that.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      result.raw += buffer;
      result.lines.push_back(json::parse(buffer));
      if (on_line) {
        // Called on the test's own thread while the harness is still running; the next line is not
        // read until it returns.
        on_line(result.lines.back());
      }
    }
    // pclose waits for the process to end and returns a wait status, not an exit code, so it has
    // to be unpacked before it can be compared with 0.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  FakeService service_;
  std::filesystem::path dir_;
};

// Every token in these tests contains "secret-" with the hyphen. The output rightly has lines with
// the key "secret", and the hyphen keeps the search for leaked tokens from matching those.
const json saved_session = {
    {"refreshToken", "refresh-secret-0"},
    {"user", {{"id", "01HUSER"}, {"email", "ada@example.com"}, {"displayName", "Ada"}}}};

TEST_F(HarnessTest, SignedInUserReadsStateAddsAWordAndSeesItInRecent) {
  // The account has one notebook, and the state command must report it as the chosen one although
  // no notebook was ever picked.
  service_.reply("GET", "/api/v1/notebooks",
                 {{200, R"({"items":[{"id":"01HNOTEBOOKAAAAAAAAAAAAAAA","title":"English"}]})"}});
  service_.reply("POST", "/api/v1/notebooks/01HNOTEBOOKAAAAAAAAAAAAAAA/words",
                 {{201, R"([{"id":"01HWORD0000000000000000001"}])"}});
  const auto run_result = run({
      {{"ctl", "session"}, {"saved", saved_session}},
      {{"ctl", "start"}},
      {{"id", 1}, {"window", "popup"}, {"cmd", "state"}, {"args", json::object()}},
      {{"id", 2},
       {"window", "popup"},
       {"cmd", "add_word"},
       {"args",
        {{"notebookId", "01HNOTEBOOKAAAAAAAAAAAAAAA"}, {"word", {{"headword", " tree "}}}}}},
  });
  ASSERT_EQ(run_result.status, 0) << run_result.raw;
  const auto state = run_result.answer(1);
  EXPECT_EQ(state["ok"]["connected"], true) << run_result.raw;
  EXPECT_EQ(state["ok"]["notebookId"], "01HNOTEBOOKAAAAAAAAAAAAAAA");
  EXPECT_EQ(run_result.answer(2)["ok"], "01HWORD0000000000000000001") << run_result.raw;
  // Adding the word is the only step that raises an event here; starting and reading the state
  // raise none.
  EXPECT_EQ(run_result.with("event"), (std::vector<json>{{{"event", "recent:changed"}}}));
  // The setup step with a stored session and a fresh settings file.
  EXPECT_EQ(run_result.lines[0], json({{"mode", "accessory"}}));
  EXPECT_EQ(run_result.with("login_item"), (std::vector<json>{{{"login_item", true}}}));
  // The refresh stored the session again; no secret ever reaches the output.
  EXPECT_EQ(run_result.with("secret"), (std::vector<json>{{{"secret", "save"}}}));
  EXPECT_EQ(run_result.raw.find("secret-"), std::string::npos);

  // A second run reads the saved recent list.
  const auto second = run({
      {{"ctl", "session"}, {"saved", saved_session}},
      {{"ctl", "start"}},
      {{"id", 3}, {"window", "panel"}, {"cmd", "recent"}, {"args", json::object()}},
  });
  const auto recent = second.answer(3)["ok"];
  // The size is asserted first because indexing an empty array in a const value is not allowed.
  ASSERT_EQ(recent.size(), 1u) << second.raw;
  EXPECT_EQ(recent[0]["headword"], "tree");
  EXPECT_TRUE(second.with("window").empty());  // signed in, settings exist: no window
}

TEST_F(HarnessTest, LookupPollsAtTheGivenIntervalAndGrantsApply) {
  // The first reply only queues the job. The job is then asked for twice, answering running and
  // then done, and that gives the two requests counted at the end.
  service_.reply("POST", "/api/v1/ai/cards", {{200, R"({"status":"queued","id":"j1"})"}});
  service_.reply("GET", "/api/v1/ai/jobs/j1",
                 {{200, R"({"status":"running","id":"j1"})"},
                  {200, R"({"status":"done","cards":[{"pos":"noun"}]})"}});
  const json args = {{"notebookId", "01HNOTEBOOKAAAAAAAAAAAAAAA"}, {"headword", "house"}};
  const auto result = run(
      {
          {{"ctl", "session"}, {"saved", saved_session}},
          {{"ctl", "start"}},
          {{"id", "refused"}, {"window", "panel"}, {"cmd", "lookup"}, {"args", args}},
          {{"id", "card"}, {"window", "popup"}, {"cmd", "lookup"}, {"args", args}},
      },
      "--poll-ms 5");
  ASSERT_EQ(result.status, 0) << result.raw;
  EXPECT_TRUE(result.answer(0).is_null());
  // Starts as false, so a missing answer fails the test just as an accepted command would.
  bool refused = false;
  for (const auto& line : result.lines) {
    // Lines without an id yield null as the default. Taking the value as json rather than as a
    // string lets numeric ids be compared without throwing.
    if (line.value("id", json()) == "refused") {
      refused = line.contains("err");
    }
    if (line.value("id", json()) == "card") {
      // The answer is the card itself, not the array the service wrapped it in.
      EXPECT_EQ(line["ok"], json({{"pos", "noun"}})) << result.raw;
    }
  }
  EXPECT_TRUE(refused) << result.raw;
  // Two lookups were sent but one request arrived: the panel's was refused before anything reached
  // the service.
  EXPECT_EQ(service_.requests_to("/api/v1/ai/cards").size(), 1u);
  EXPECT_EQ(service_.requests_to("/api/v1/ai/jobs/j1").size(), 2u);
}

// A line naming no window is refused in words, changes nothing, and the
// lines after it are read as usual.
TEST_F(HarnessTest, ALabelNamingNoWindowIsAnErrorLine) {
  // Labels must match exactly: "Panel" with a capital is not the panel, and the card's label is
  // "popup", not "card". The valid command at the end shows that reading goes on after both
  // errors.
  const auto result = run({
      {{"ctl", "start"}},
      {{"ctl", "focus_lost"}, {"label", "Panel"}},
      {{"ctl", "window"}, {"label", "card"}, {"position", {10, 20}}, {"size", {360, 200}}},
      {{"id", 1}, {"window", "popup"}, {"cmd", "fit_popup"}, {"args", {{"height", 200}}}},
  });
  ASSERT_EQ(result.status, 0) << result.raw;
  EXPECT_EQ(result.with("error"), (std::vector<json>{{{"error", "unknown window Panel"}},
                                                     {{"error", "unknown window card"}}}))
      << result.raw;
  EXPECT_EQ(result.answer(1), json({{"id", 1}, {"ok", nullptr}})) << result.raw;
  // A lost focus hides the card or the panel: none was named.
  for (const auto& line : result.lines) {
    // The default covers lines that have no "op" key.
    EXPECT_NE(line.value("op", ""), "hide") << line;
  }
}

TEST_F(HarnessTest, CaptureTrayPanelAndQuit) {
  // The display is set before the start and has scale 2, so the tray rectangle is given in device
  // pixels. The selection and the app's name are set before the press that reads them.
  const auto result = run({
      {{"ctl", "displays"},
       {"list", {{{"frame", {0, 0, 2880, 1800}}, {"work", {0, 50, 2880, 1750}}, {"scale", 2}}}}},
      {{"ctl", "start"}},
      {{"ctl", "focus_lost"}, {"label", "settings"}},
      {{"ctl", "selection"},
       {"text", " word "},
       {"context", "a word"},
       {"bounds", {100, 100, 40, 20}}},
      {{"ctl", "app"}, {"name", "Editor"}},
      {{"ctl", "press"}},
      {{"ctl", "tray"}, {"button", "left"}, {"state", "down"}, {"rect", {2400, 0, 48, 48}}},
      {{"id", 1}, {"window", "panel"}, {"cmd", "fit_panel"}, {"args", {{"height", 1000}}}},
      {{"id", 2}, {"window", "panel"}, {"cmd", "quit"}, {"args", json::object()}},
      {{"id", 3}, {"window", "panel"}, {"cmd", "quit"}, {"args", json::object()}},
  });
  ASSERT_EQ(result.status, 0) << result.raw;
  const auto events = result.with("event");
  // The press and the tray click print many more lines, so the expected ones are searched for
  // instead of comparing the whole output.
  EXPECT_NE(std::find(events.begin(), events.end(), json({{"event", "popup:open"}})), events.end())
      << result.raw;
  // The icon's centre is (2400 + 24) / 2 = 1212 in points; less half the panel's width of 340 that
  // gives x 1042.
  EXPECT_NE(std::find(result.lines.begin(), result.lines.end(),
                      json({{"window", "panel"}, {"op", "position"}, {"x", 1042.0}, {"y", 31.0}})),
            result.lines.end())
      << result.raw;
  // The asked height of 1000 is cut to the panel's limit of 640, and the width stays 340.
  EXPECT_NE(std::find(result.lines.begin(), result.lines.end(),
                      json({{"window", "panel"}, {"op", "size"}, {"w", 340.0}, {"h", 640.0}})),
            result.lines.end())
      << result.raw;
  // Two quits were sent but the exit is reported once.
  EXPECT_EQ(result.with("exit"), (std::vector<json>{{{"exit", 0}}}));
  EXPECT_TRUE(result.answer(3).is_null());  // nothing is read after the quit
}

// The harness answers as the program does: the copy's own chords are never
// the shortcut, and nothing is registered for them.
TEST_F(HarnessTest, SetShortcutRefusesTheCopyChords) {
  const auto result = run({
      {{"ctl", "session"}, {"saved", saved_session}},
      {{"ctl", "start"}},
      {{"id", 1},
       {"window", "settings"},
       {"cmd", "set_shortcut"},
       {"args", {{"shortcut", "CommandOrControl+C"}}}},
      {{"id", 2},
       {"window", "settings"},
       {"cmd", "set_shortcut"},
       {"args", {{"shortcut", "Control+Shift+C"}}}},
      {{"id", 3},
       {"window", "settings"},
       {"cmd", "set_shortcut"},
       {"args", {{"shortcut", "Alt+K"}}}},
  });
  ASSERT_EQ(result.status, 0) << result.raw;
  // Both copy chords get the answer "taken", and neither leaves a line in the hotkey list below.
  EXPECT_EQ(result.answer(1), json({{"id", 1}, {"err", "taken"}})) << result.raw;
  EXPECT_EQ(result.answer(2), json({{"id", 2}, {"err", "taken"}})) << result.raw;
  EXPECT_EQ(result.answer(3), json({{"id", 3}, {"ok", "Alt+K"}})) << result.raw;
  // The new shortcut is registered before the old one is given up, so there is no moment without
  // one, and a failed registration can leave the old one in force.
  EXPECT_EQ(
      result.with("hotkey"),
      (std::vector<json>{
          {{"hotkey", "register"}, {"accelerator", "CommandOrControl+Shift+L"}, {"ok", true}},
          {{"hotkey", "register"}, {"accelerator", "Alt+K"}, {"ok", true}},
          {{"hotkey", "unregister"}, {"accelerator", "CommandOrControl+Shift+L"}, {"ok", true}},
      }))
      << result.raw;
}

// The quit ends a connect that waits for the browser, as the program's does,
// instead of waiting out its limit.
TEST_F(HarnessTest, QuitEndsAWaitingConnect) {
  // Nothing plays the browser here, so the connect cannot finish by itself. The quit can only be
  // read if the waiting connect does not block the lines after it.
  const auto result =
      run({{{"ctl", "start"}},
           {{"id", 1}, {"window", "settings"}, {"cmd", "connect"}, {"args", json::object()}},
           {{"id", 2}, {"window", "panel"}, {"cmd", "quit"}, {"args", json::object()}}},
          "--connect-limit-s 120");
  ASSERT_EQ(result.status, 0) << result.raw;
  EXPECT_EQ(result.with("exit"), (std::vector<json>{{{"exit", 0}}}));
  // The cancelled connect still gets its answer line before the process ends, so a caller is not
  // left without a reply.
  EXPECT_EQ(result.answer(1), json({{"id", 1}, {"err", "error"}})) << result.raw;  // not "timeout"
}

// The card at display scale 2, with no display at all: the selection's
// bounds come from the accessibility bus in device pixels and the pointer
// too, so both are divided by the scale of the display they are on.
TEST_F(HarnessTest, TheCardIsPlacedInPointsAtScaleTwo) {
  // In device pixels the main display is 3840 wide, and the side display begins where it ends. An
  // x of 2000 therefore belongs to the scale of 2 and an x of 4000 to the scale of 1.
  const json main_display = {
      {"frame", {0, 0, 3840, 2160}}, {"work", {0, 0, 3840, 2160}}, {"scale", 2}};
  const json side_display = {
      {"frame", {3840, 0, 1920, 1080}}, {"work", {3840, 0, 1920, 1080}}, {"scale", 1}};
  struct Case {
    const char* name;
    json capture;  // the selection or clipboard control line
    double x;
    double y;
  };
  // The gap of 12 is in points and is added after the division: (1000 + 40) / 2 + 12 = 532. Adding
  // it first would give 526. On the side display the scale is 1, so 500 + 20 + 12 = 532 needs no
  // division.
  const std::vector<Case> cases = {
      // Its left edge at the word's, 12 points below it.
      {"a selection on the main display",
       {{"ctl", "selection"}, {"text", "word"}, {"bounds", {2000, 1000, 200, 40}}},
       1000,
       (1000 + 40) / 2 + 12},
      {"a selection on the display at scale 1",
       {{"ctl", "selection"}, {"text", "word"}, {"bounds", {4000, 500, 100, 20}}},
       4000,
       500 + 20 + 12},
      // No bounds: 12 points right of and below the pointer at (1000, 500).
      {"copied, at the pointer", {{"ctl", "clipboard"}, {"text", "word"}}, 1012, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins as a first start; settings saved by the case before would otherwise carry
    // over.
    std::filesystem::remove_all(dir_ / "config");
    const auto result = run({
        {{"ctl", "displays"}, {"list", {main_display, side_display}}},
        {{"ctl", "main_scale"}, {"value", 2}},
        {{"ctl", "pointer"}, {"x", 2000}, {"y", 1000}},
        {{"ctl", "start"}},
        c.capture,
        {{"ctl", "press"}},
    });
    ASSERT_EQ(result.status, 0) << result.raw;
    EXPECT_TRUE(result.with("error").empty()) << result.raw;
    // All positions of the card are collected, so it must be placed exactly once. A first placing
    // that is corrected afterwards would fail as well.
    std::vector<json> placed;
    for (const auto& line : result.lines) {
      if (line.value("window", "") == "popup" && line.value("op", "") == "position") {
        placed.push_back(line);
      }
    }
    EXPECT_EQ(
        placed,
        (std::vector<json>{{{"window", "popup"}, {"op", "position"}, {"x", c.x}, {"y", c.y}}}))
        << result.raw;
  }
}

// "%XX" escapes decoded and "+" read as space, as a browser's form reader
// would; kept apart from the program's own decoder, which is what made them.
std::string form_decoded(std::string_view text) {
  // Gives the digit's value from 0 to 15. For any other character find returns npos, which is far
  // above 16, so the callers' "< 16" also tests whether it is a digit. The cast to unsigned char
  // is needed because toupper is undefined for negative values.
  const auto hex = [](char digit) {
    return std::string_view("0123456789ABCDEF")
        .find(static_cast<char>(std::toupper(static_cast<unsigned char>(digit))));
  };
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      // An escape needs two more characters, both hex digits; anything less is copied as it
      // stands. "%3A" gives 3 * 16 + 10 = 58, a colon.
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) < 16 &&
               hex(text[i + 2]) < 16) {
      decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      // Skips the two digits; the loop's own step then passes the last of the three characters.
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The query pairs of an address, percent-decoded.
std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> pairs;
  std::string_view rest(url);
  // Drops everything up to and including the question mark. With none, npos + 1 wraps round to 0
  // and nothing is dropped.
  rest.remove_prefix(std::min(rest.size(), rest.find('?') + 1));
  while (!rest.empty()) {
    // The text is split at "&" and "=" before it is decoded, so an escaped "&" or "=" inside a
    // value does not break the pair apart.
    const auto piece = rest.substr(0, rest.find('&'));
    // Removes the pair and the "&" behind it. The last pair has no "&", so the length is capped at
    // what is left.
    rest.remove_prefix(std::min(rest.size(), piece.size() + 1));
    // A piece without "=" becomes a name with an empty value. emplace keeps the first of two pairs
    // with the same name.
    const auto equals = std::min(piece.find('='), piece.size());
    pairs.emplace(form_decoded(piece.substr(0, equals)),
                  form_decoded(piece.substr(std::min(piece.size(), equals + 1))));
  }
  return pairs;
}

TEST_F(HarnessTest, ConnectThroughTheBrowserThenDisconnect) {
  service_.reply("POST", "/api/v1/auth/desktop/token",
                 {{200, R"({"accessToken":"access-secret-2","expiresIn":3600,)"
                        R"("refreshToken":"refresh-secret-2","user":{"id":"01HUSER",)"
                        R"("email":"ada@example.com","displayName":"Ada"}})"}});
  std::string callback_status;
  const auto connected = run(
      {{{"ctl", "start"}},
       {{"id", 1}, {"window", "settings"}, {"cmd", "connect"}, {"args", json::object()}}},
      "--connect-limit-s 20", [&](const json& line) {
        // Only the line that reports the opened address needs a reaction; all other output passes
        // by.
        if (!line.contains("open")) {
          return;
        }
        // Play the browser: come back to the redirect address with a code.
        auto pairs = query_of(line["open"].get<std::string>());
        const std::string redirect = pairs["redirect_uri"];
        const auto port_start = redirect.find(':', 5) + 1;
        const auto port = static_cast<std::uint16_t>(
            std::stoi(redirect.substr(port_start, redirect.find('/', port_start) - port_start)));
        // The harness is waiting for this request while the callback runs. The state from the
        // opened address is sent back with the code, as a browser following the redirect would do.
        const auto answer =
            browser_exchange(port, "GET /callback?code=the-code&state=" + pairs["state"] +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // Keeps just the status line, and a readable text when the exchange failed.
        callback_status = answer ? answer->substr(0, answer->find("\r\n")) : "no answer";
      });
  ASSERT_EQ(connected.status, 0) << connected.raw;
  EXPECT_EQ(callback_status, "HTTP/1.1 200 OK");
  EXPECT_EQ(connected.answer(1)["ok"],
            json({{"id", "01HUSER"}, {"email", "ada@example.com"}, {"displayName", "Ada"}}))
      << connected.raw;
  EXPECT_EQ(connected.with("event"), (std::vector<json>{{{"event", "session:changed"}}}));
  EXPECT_EQ(connected.with("secret"), (std::vector<json>{{{"secret", "save"}}}));
  // Neither the tokens nor the code from the browser may appear in the output; the store reports
  // only that it saved.
  EXPECT_EQ(connected.raw.find("secret-"), std::string::npos);
  EXPECT_EQ(connected.raw.find("the-code"), std::string::npos);

  service_.reply("POST", "/api/v1/auth/logout", {{204, ""}});
  const auto signed_out = run({
      {{"ctl", "session"}, {"saved", saved_session}},
      {{"ctl", "start"}},
      {{"id", 2}, {"window", "panel"}, {"cmd", "disconnect"}, {"args", json::object()}},
      {{"id", 3}, {"window", "settings"}, {"cmd", "disconnect"}, {"args", json::object()}},
  });
  EXPECT_TRUE(signed_out.answer(2).contains("err")) << signed_out.raw;  // not granted
  EXPECT_TRUE(signed_out.answer(3)["ok"].is_null()) << signed_out.raw;
  // The refresh at the start already saved the session, so the clearing is looked for as the last
  // entry rather than the only one.
  EXPECT_EQ(signed_out.with("secret").back(), json({{"secret", "clear"}}));
  // One event for two commands: the disconnect refused to the panel must not announce a change.
  EXPECT_EQ(signed_out.with("event"), (std::vector<json>{{{"event", "session:changed"}}}));
}

// A desktop that asks the user before it binds: the harness keeps reading
// and answering, and set_shortcut answers once the desktop has.
TEST_F(HarnessTest, AShortcutChangeAnswersWhenTheDesktopDoes) {
  const auto result = run({
      {{"ctl", "answer_later"}, {"on", true}},
      {{"ctl", "start"}},
      {{"id", 1},
       {"window", "settings"},
       {"cmd", "set_shortcut"},
       {"args", {{"shortcut", "Alt+K"}}}},
      {{"id", 2}, {"window", "settings"}, {"cmd", "get_settings"}, {"args", json::object()}},
      {{"ctl", "desktop_answer"}, {"result", "registered"}},
      {{"id", 3}, {"window", "settings"}, {"cmd", "get_settings"}, {"args", json::object()}},
  });
  ASSERT_EQ(result.status, 0) << result.raw;
  // The line number of an answer in the output. An answer that was never printed is not found and
  // counts as coming after the last line.
  const auto position = [&](int id) {
    return std::find(result.lines.begin(), result.lines.end(), result.answer(id)) -
           result.lines.begin();
  };
  EXPECT_EQ(result.answer(2)["ok"]["shortcutSetup"]["status"], "waiting") << result.raw;
  // Command 2 was sent after command 1 but is answered first, which shows that the open question
  // to the desktop does not hold up reading.
  EXPECT_LT(position(2), position(1)) << result.raw;
  EXPECT_EQ(result.answer(1)["ok"], "Alt+K") << result.raw;
  EXPECT_EQ(result.answer(3)["ok"]["shortcut"], "Alt+K") << result.raw;
  // The status goes from "waiting" to "held" with the desktop's answer, and the saved shortcut is
  // then the new one.
  EXPECT_EQ(result.answer(3)["ok"]["shortcutSetup"]["status"], "held") << result.raw;
  // The old shortcut is given up after the new one is registered, the same order as in a change
  // that is answered at once.
  EXPECT_EQ(
      result.with("hotkey"),
      (std::vector<json>{
          {{"hotkey", "register"}, {"accelerator", "CommandOrControl+Shift+L"}, {"ok", true}},
          {{"hotkey", "register"}, {"accelerator", "Alt+K"}, {"ok", true}},
          {{"hotkey", "unregister"}, {"accelerator", "CommandOrControl+Shift+L"}, {"ok", true}},
      }))
      << result.raw;
}

}  // namespace

}  // namespace tobrin::testing
