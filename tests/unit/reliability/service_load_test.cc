// The real core (tobrin-harness) under load against the development service:
// hundreds of page calls at once around one token refresh, fifty words added
// at the same moment, and the memory of ten thousand commands.
#include "service_load_test.h"

#include <iostream>
#include <set>

#include "core/settings/settings_json.h"

namespace tobrin::testing {
namespace {

// Three load tests send JSON commands to a core process and match the answers by id. Each test
// starts its own harness through the fixture, waits for the answers it needs, then closes the
// input and expects exit status 0. The first counts refresh requests in the service's log, the
// second compares the recent list with the order of answers, and the third compares resident
// memory early and late in one long run.
constexpr const char* english = "NB0000000000000000000000EN";

// The id is the key under which the answer is looked up later. The memory test passes 0 and
// overwrites it before sending.
json add_word(int id, const std::string& headword) {
  return {{"id", id},
          {"window", "popup"},
          {"cmd", "add_word"},
          {"args", {{"notebookId", english}, {"word", {{"headword", headword}}}}}};
}

TEST_F(ServiceLoad, TwoHundredCallsAroundAnExpiredTokenShareOneRefresh) {
  struct Case {
    const char* name;
    bool service_expires_token;  // else: the first calls of the run, no token yet
  };
  for (const Case& c : {Case{"no access token yet", false}, Case{"expired by the service", true}}) {
    SCOPED_TRACE(c.name);
    auto harness = start_harness();
    int next_id = 1;
    if (c.service_expires_token) {
      harness->send({{"id", next_id}, {"window", "settings"}, {"cmd", "state"}});
      const auto first = harness->answer(next_id++);
      ASSERT_TRUE(first && first->contains("ok")) << (first ? first->dump() : "no answer");
      ASSERT_LT(admin("POST", "/__admin/tokens/expire").status, 300);
    }
    // Taken after the warm-up command, so a refresh made for that command is not counted below.
    const auto seq_before = last_seq();

    constexpr int calls = 200;
    std::map<int, std::string> kind_of;
    for (int i = 0; i < calls; ++i) {
      const int id = next_id++;
      // Of the 200 calls, 67 are state, 67 are lookup and 66 are add_word, interleaved so that all
      // three kinds meet the same refresh.
      switch (i % 3) {
        case 0:
          harness->send({{"id", id}, {"window", "panel"}, {"cmd", "state"}});
          kind_of[id] = "state";
          break;
        case 1:
          harness->send(
              {{"id", id},
               {"window", "popup"},
               {"cmd", "lookup"},
               {"args", {{"notebookId", english}, {"headword", "hello"}, {"hint", nullptr}}}});
          kind_of[id] = "lookup";
          break;
        default:
          // Both cases run against one service, so the case name and the index together keep every
          // headword distinct.
          harness->send(add_word(id, std::string(c.name) + " " + std::to_string(i)));
          kind_of[id] = "add_word";
          break;
      }
    }
    // Answers are collected only after all 200 commands are sent; waiting inside the sending loop
    // would make the calls take turns.
    for (const auto& [id, kind] : kind_of) {
      const auto answer = harness->answer(id);
      ASSERT_TRUE(answer) << kind << " " << id << " not answered";
      ASSERT_TRUE(answer->contains("ok")) << kind << ": " << answer->dump();
      if (kind == "state") {
        EXPECT_EQ((*answer)["ok"]["connected"], true);
      } else if (kind == "lookup") {
        EXPECT_EQ((*answer)["ok"]["headword"], "hello");
      } else {
        EXPECT_TRUE((*answer)["ok"].is_string());
      }
    }
    // The count is exact: 0 would mean that no refresh was needed, 2 that calls did not share one.
    EXPECT_EQ(requests_since(seq_before, "/api/v1/auth/refresh").size(), 1U);
    harness->close_input();
    EXPECT_EQ(harness->wait_exit(), 0);
  }
}

TEST_F(ServiceLoad, FiftyAddsAnsweredTogetherLeaveTheLastFiveInOrder) {
  auto harness = start_harness();
  harness->send({{"id", 1}, {"window", "settings"}, {"cmd", "state"}});
  ASSERT_TRUE(harness->answer(1));
  // Held by the service so that all fifty answers come at once.
  ASSERT_EQ(admin("POST", "/__admin/faults",
                  {{"path", std::string("/api/v1/notebooks/") + english + "/words"},
                   {"method", "POST"},
                   {"times", 50},
                   {"delayMs", 400}})
                .status,
            201);
  constexpr int adds = 50;
  // Ids 100 to 149 keep the adds apart from commands 1 and 2; the filter below relies on that.
  for (int i = 0; i < adds; ++i) harness->send(add_word(100 + i, "together " + std::to_string(i)));
  std::vector<std::string> answered;  // word ids, in the order the answers came
  // The predicate also collects, so it counts on being given each line once. An add answered
  // without "ok" is not counted, and the wait then fails.
  ASSERT_TRUE(harness->wait_for([&](const json& line) {
    if (line.contains("id") && line["id"].get<int>() >= 100 && line.contains("ok")) {
      answered.push_back(line["ok"].get<std::string>());
    }
    return answered.size() == adds;
  })) << "answered "
      << answered.size();

  // Newest first: if the answers end with a, b, c, d, e, this holds e, d, c, b, a. The order of
  // answers decides, not the order of sending.
  const std::vector<std::string> last_five(answered.rbegin(), answered.rbegin() + 5);
  harness->send({{"id", 2}, {"window", "panel"}, {"cmd", "recent"}});
  const auto recent = harness->answer(2);
  ASSERT_TRUE(recent && recent->contains("ok"));
  std::vector<std::string> listed;
  for (const auto& word : (*recent)["ok"]) listed.push_back(word["id"].get<std::string>());
  EXPECT_EQ(listed, last_five);

  harness->close_input();
  ASSERT_EQ(harness->wait_exit(), 0);
  // Read only after the process has exited, so no save can still be under way.
  const auto bytes = read_file(config_ / "settings.json");
  const auto saved = settings::parse_settings(bytes);
  ASSERT_TRUE(saved) << "settings.json is not a valid settings document";
  std::vector<std::string> in_file;
  for (const auto& word : saved->recent) in_file.push_back(word.id);
  EXPECT_EQ(in_file, last_five);
}

TEST_F(ServiceLoad, MemoryAfterTenThousandCommandsStaysNearMemoryAfterAHundred) {
  auto harness = start_harness();
  // One batch: every kind of command the pages send in a session of use.
  int next_id = 1;
  // Sends ten rounds of ten commands, then waits for all hundred answers, so no command is
  // outstanding when memory is read. next_id lives outside the lambda, which keeps ids unique over
  // the whole run.
  auto batch = [&](int number) {
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i) {
      const std::string tag = std::to_string(number) + "-" + std::to_string(i);
      const std::vector<json> commands = {
          {{"window", "popup"}, {"cmd", "state"}},
          {{"window", "panel"}, {"cmd", "recent"}},
          {{"window", "settings"}, {"cmd", "get_settings"}},
          {{"window", "settings"}, {"cmd", "app_info"}},
          {{"window", "settings"},
           {"cmd", "set_notebook"},
           {"args", {{"notebookId", i % 2 == 0 ? english : "NB0000000000000000000000RU"}}}},
          {{"window", "popup"},
           {"cmd", "lookup"},
           {"args", {{"notebookId", english}, {"headword", "hello"}, {"hint", nullptr}}}},
          add_word(0, "memory " + tag),
          {{"window", "popup"}, {"cmd", "fit_popup"}, {"args", {{"height", 200 + i}}}},
          {{"window", "panel"}, {"cmd", "panel_add"}, {"args", {{"text", "typed " + tag}}}},
          {{"window", "popup"}, {"cmd", "hide_popup"}},
      };
      for (auto command : commands) {
        command["id"] = next_id;
        ids.push_back(next_id++);
        harness->send(command);
      }
    }
    for (const int id : ids) {
      const auto answer = harness->answer(id);
      ASSERT_TRUE(answer && answer->contains("ok")) << (answer ? answer->dump() : "no answer");
    }
  };
  constexpr int batches = 100;  // of 100 commands
  long after_hundred = 0;
  for (int number = 0; number < batches; ++number) {
    batch(number);
    // A failed ASSERT inside the lambda returns only from the lambda, so the test itself has to
    // stop here.
    if (HasFatalFailure()) return;
    // The baseline comes after a full batch, so memory that each kind of command takes on first
    // use is already in it.
    if (number == 0) after_hundred = harness->memory_kb("VmRSS");
  }
  const long after_ten_thousand = harness->memory_kb("VmRSS");
  std::cout << "memory (resident) after 100 commands: " << after_hundred
            << " kB; after 10000 commands: " << after_ten_thousand << " kB\n";
  // Both readings are in kB, so the limit is 5 MB of growth; a process that shrank gives a
  // negative number and passes.
  EXPECT_LT(after_ten_thousand - after_hundred, 5 * 1024);
  harness->close_input();
  EXPECT_EQ(harness->wait_exit(), 0);
}

}  // namespace
}  // namespace tobrin::testing
