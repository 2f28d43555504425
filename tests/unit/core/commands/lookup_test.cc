/*
 * Drives the lookup command from window call to service request and back. The fixture's service is
 * given answers per method and path, start() brings the app up, and call() invokes the command as
 * a named window and returns a card or a short error kind. The card post and the job poll are
 * scripted separately, so a test decides whether a lookup ends at once, goes on polling or fails.
 * Each test then checks the answer, the requests the service recorded, or both.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "core/text/utf8.h"

namespace tobrin::testing {
namespace {

using nlohmann::json;

using LookupTest = AppFixture;

// The hint is null by default, which is a different case from an empty string: both are accepted,
// but they are posted differently.
json lookup_args(std::string headword = "house", json hint = nullptr) {
  return {{"notebookId", notebook_a}, {"headword", std::move(headword)}, {"hint", std::move(hint)}};
}

TEST_F(LookupTest, DoneAtOnceAnswersTheFirstCardWithoutPolling) {
  service_.reply("POST", "/api/v1/ai/cards",
                 {{200, R"({"status":"done","cards":[{"pos":"noun","x":1},{"pos":"verb"}]})"}});
  start();
  auto card = call("popup", "lookup", lookup_args());
  ASSERT_TRUE(card) << card.error();
  // The first card is handed on whole, including the member "x", and the second card is dropped.
  EXPECT_EQ(card->dump(), R"({"pos":"noun","x":1})");
  const auto posts = service_.requests_to("/api/v1/ai/cards");
  ASSERT_EQ(posts.size(), 1u);
  // A null hint is left out of the body altogether, and the single headword travels as a list of
  // one.
  EXPECT_EQ(json::parse(posts[0].body), json({{"notebookId", notebook_a}, {"words", {"house"}}}));
  EXPECT_TRUE(posts[0].header("Idempotency-Key").has_value());
  EXPECT_EQ(service_.requests().size(), 2u);  // the refresh and the post, no poll
}

TEST_F(LookupTest, QueuedThenRunningThenDoneMakesExactlyTwoPolls) {
  service_.reply("POST", "/api/v1/ai/cards", {{200, R"({"status":"queued","id":"job1"})"}});
  service_.reply("GET", "/api/v1/ai/jobs/job1",
                 {{200, R"({"status":"running","id":"job1"})"},
                  {200, R"({"status":"done","id":"job1","cards":[{"pos":"noun"}]})"}});
  start();
  auto card = call("popup", "lookup", lookup_args());
  ASSERT_TRUE(card) << card.error();
  EXPECT_EQ((*card)["pos"], "noun");
  EXPECT_EQ(service_.requests_to("/api/v1/ai/jobs/job1").size(), 2u);
}

TEST_F(LookupTest, JobThatNeverFinishesStopsAfterFortyPolls) {
  service_.reply("POST", "/api/v1/ai/cards", {{200, R"({"status":"queued","id":"j"})"}});
  // One scripted answer serves every poll, so only the command's own limit of 40 can end this
  // lookup.
  service_.reply("GET", "/api/v1/ai/jobs/j", {{200, R"({"status":"running","id":"j"})"}});
  start();
  auto card = call("popup", "lookup", lookup_args());
  ASSERT_FALSE(card);
  EXPECT_EQ(card.error(), "ai_unavailable");
  EXPECT_EQ(service_.requests_to("/api/v1/ai/jobs/j").size(), 40u);
}

TEST_F(LookupTest, JobsThatGiveNoCardAreAiUnavailable) {
  start();
  // In turn: an empty card list, no list, a failed job whose card must be ignored, a body that is
  // not an object, and a queued job without an id to poll.
  for (const char* answer :
       {R"({"status":"done","cards":[]})", R"({"status":"done"})",
        R"({"status":"failed","cards":[{}]})", R"([1])", R"({"status":"queued"})"}) {
    service_.reply("POST", "/api/v1/ai/cards", {{200, answer}});
    auto card = call("popup", "lookup", lookup_args());
    ASSERT_FALSE(card) << answer;
    EXPECT_EQ(card.error(), "ai_unavailable") << answer;
  }
}

TEST_F(LookupTest, HintIsCutAtTwoHundredScalarValues) {
  service_.reply("POST", "/api/v1/ai/cards", {{200, R"({"status":"done","cards":[{}]})"}});
  start();
  std::string emoji;
  // 250 characters of four bytes each. A limit of 200 counted in bytes would keep 50 of them and
  // one counted in UTF-16 units 100, so the expected 200 tells the three ways of counting apart.
  for (int i = 0; i < 250; ++i) {
    emoji += "\xF0\x9F\x98\x80";  // U+1F600
  }
  ASSERT_TRUE(call("popup", "lookup", lookup_args(" house ", emoji)));
  ASSERT_TRUE(call("popup", "lookup", lookup_args("house", "")));
  const auto posts = service_.requests_to("/api/v1/ai/cards");
  ASSERT_EQ(posts.size(), 2u);
  const auto first = json::parse(posts[0].body);
  EXPECT_EQ(text::count_chars(first["hint"].get<std::string>()), 200u);
  EXPECT_EQ(first["words"][0], " house ");  // sent as received
  EXPECT_EQ(json::parse(posts[1].body)["hint"], "");
}

TEST_F(LookupTest, BadArgumentsAreRefusedBeforeAnyRequest) {
  start();
  // Sixty characters is the longest headword accepted: 61 is refused in the table below, and
  // exactly 60 goes through at the end of the test.
  const std::string sixty(60, 'a');
  const std::vector<json> refused = {
      {{"notebookId", "01hnotebookaaaaaaaaaaaaaaa"}, {"headword", "x"}, {"hint", nullptr}},
      lookup_args("   "),
      lookup_args(sixty + "a"),
  };
  for (const auto& args : refused) {
    auto answer = call("popup", "lookup", args);
    ASSERT_FALSE(answer) << args;
    EXPECT_EQ(answer.error(), "error") << args;
  }
  // A wrong JSON type or a missing argument is refused by the decoding.
  EXPECT_FALSE(call("popup", "lookup", {{"notebookId", notebook_a}, {"headword", 5}}));
  EXPECT_FALSE(call("popup", "lookup", {{"headword", "x"}}));
  EXPECT_TRUE(service_.requests_to("/api/v1/ai/cards").empty());

  service_.reply("POST", "/api/v1/ai/cards", {{200, R"({"status":"done","cards":[{}]})"}});
  EXPECT_TRUE(call("popup", "lookup", lookup_args(sixty)));
}

TEST_F(LookupTest, FailedPollRejectsWithItsKind) {
  service_.reply("POST", "/api/v1/ai/cards", {{200, R"({"status":"queued","id":"j"})"}});
  service_.reply("GET", "/api/v1/ai/jobs/j", {{429, R"({"code":"ai_quota_exceeded"})"}});
  start();
  auto card = call("popup", "lookup", lookup_args());
  ASSERT_FALSE(card);
  EXPECT_EQ(card.error(), "ai_unavailable");
  // Scripting the same path again replaces the earlier answer, while the queued post stays in
  // force. The quota refusal before gave "ai_unavailable"; a plain 500 gives "error".
  service_.reply("GET", "/api/v1/ai/jobs/j", {{500, "{}"}});
  EXPECT_EQ(call("popup", "lookup", lookup_args()).error(), "error");
}

}  // namespace
}  // namespace tobrin::testing
