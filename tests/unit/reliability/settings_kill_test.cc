// The settings file under sudden death: the real core (tobrin-harness) is
// killed with SIGKILL at random moments of a stream of settings changes.
// After every kill the file must be, byte for byte, the document of one of
// the states the stream went through: never a mix, never empty, never gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop/chord.h"
#include "core/settings/settings_json.h"
#include "harness_process.h"

namespace tobrin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> flags(const fs::path& config) {
  // Nothing here talks to the service: an origin where nobody listens.
  return {"--config-dir",       config.string(), "--api-origin",
          "http://127.0.0.1:9", "--app-origin",  "http://127.0.0.1:9"};
}

// One change as the settings page sends it, and what it does to the record.
struct Change {
  json command;
  settings::Settings after;
};

Change random_change(std::mt19937& random, const settings::Settings& before, int id) {
  static const std::vector<std::string> modifiers = {"Alt+Shift", "CommandOrControl+Alt",
                                                     "Control+Shift", "CommandOrControl+Shift"};
  static const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  Change change{{{"id", id}, {"window", "settings"}}, before};
  switch (random() % 3) {
    case 0: {
      const std::string shortcut =
          modifiers[random() % modifiers.size()] + "+" + keys[random() % keys.size()];
      change.command["cmd"] = "set_shortcut";
      change.command["args"] = {{"shortcut", shortcut}};
      // The program refuses a shortcut that is the copy keystroke itself,
      // and the file keeps the one before.
      if (!desktop::is_copy_chord(shortcut)) change.after.shortcut = shortcut;
      break;
    }
    case 1: {
      std::string notebook(26, '0');
      for (auto& c : notebook) c = keys[random() % keys.size()];
      change.command["cmd"] = "set_notebook";
      change.command["args"] = {{"notebookId", notebook}};
      change.after.notebook_id = notebook;
      break;
    }
    default:
      change.command["cmd"] = "set_start_on_login";
      change.command["args"] = {{"on", !before.start_on_login}};
      change.after.start_on_login = !before.start_on_login;
      break;
  }
  return change;
}

TEST(SettingsUnderKill, EveryKillLeavesOneWholeWrittenDocument) {
  // On disk: the flushes make each save long enough for kills to fall
  // inside saves, not only between them.
  const fs::path dir = fs::temp_directory_path() / ("tobrin-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path config = dir / "config";
  const fs::path file = config / "settings.json";
  {
    HarnessProcess first(flags(config));
    ASSERT_TRUE(first.started());
    first.send({{"ctl", "start"}});
    first.close_input();
    ASSERT_EQ(first.wait_exit(), 0);
  }

  const unsigned seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  std::mt19937 random(seed);
  constexpr int kills = 500;
  constexpr int changes_per_run = 16;
  std::map<int, int> states_found;  // how many changes each kill left in place
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    const auto before_bytes = read_bytes(file);
    ASSERT_TRUE(before_bytes);
    const auto before = settings::parse_settings(*before_bytes);
    ASSERT_TRUE(before) << *before_bytes;

    std::vector<settings::Settings> states = {*before};
    std::vector<json> commands;
    for (int id = 1; id <= changes_per_run; ++id) {
      auto change = random_change(random, states.back(), id);
      commands.push_back(change.command);
      states.push_back(change.after);
    }

    HarnessProcess harness(flags(config));
    ASSERT_TRUE(harness.started());
    harness.send({{"ctl", "start"}});
    for (const auto& command : commands) harness.send(command);
    // Somewhere in the stream: after the answer to a random change, plus up
    // to a millisecond, so kills fall inside saves as well as between them.
    const int after_answer = static_cast<int>(random() % (changes_per_run + 1));
    if (after_answer > 0) {
      ASSERT_TRUE(harness.answer(after_answer)) << "change " << after_answer << " not answered";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
    const int status = harness.kill_now(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the harness ended before the kill, status " << status;

    const auto after_bytes = read_bytes(file);
    ASSERT_TRUE(after_bytes) << "settings.json is missing";
    int found = -1;
    for (std::size_t index = 0; index < states.size(); ++index) {
      if (settings::serialize_settings(states[index]) == *after_bytes) {
        found = static_cast<int>(index);
      }
    }
    ASSERT_GE(found, 0) << "not one of the written documents:\n" << *after_bytes;
    ++states_found[found];
    // The next round starts from what this kill left; the changes it lost
    // are the ones never answered.
    for (const auto& line : harness.lines()) {
      if (line.contains("id") && line.contains("ok")) {
        EXPECT_LE(line["id"].get<int>(), found) << "an answered change is not in the file";
      }
    }
  }
  fs::remove_all(dir);

  std::cout << "changes in place after a kill (count of kills):";
  for (const auto& [changes, count] : states_found) std::cout << " " << changes << ":" << count;
  std::cout << "\n";
  // The kills fell in the middle of streams, not only before or after them.
  EXPECT_GT(states_found.size(), 2U);
}

}  // namespace
}  // namespace tobrin::testing
