/*
 * Pins what one API call returns for a given HTTP answer, and what it sends on the way there. Most
 * tests script the in-process service per method and path, run the call through the fixture's
 * session and then read back the recorded requests. That session starts with a stored sign-in but
 * no access token, so the first call renews before it sends anything. The last tests build their
 * own session or client, to cover an empty store and a server that never answers.
 */
#include "core/api/send_api_request.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/api/api_error.h"
#include "support/raw_server.h"
#include "support/service_fixture.h"

namespace tobrin::api {
namespace {

using testing::FakeReply;

class SendApiRequest : public testing::ServiceFixture {};

// What one call ends with, as a comparable text: the JSON it answered, or
// "!" and the kind's text.
std::string outcome_text(const ApiResult& result) {
  // Dumped JSON cannot start with "!", and a JSON string keeps its quotes, so a successful answer
  // is never mistaken for an error's text. An answer without content shows as "null".
  return result ? result->dump() : "!" + std::string(error_kind_text(result.error()));
}

TEST(ErrorKindText, NamesEveryKind) {
  EXPECT_EQ(error_kind_text(ApiError::signed_out), "signed_out");
  EXPECT_EQ(error_kind_text(ApiError::offline), "offline");
  EXPECT_EQ(error_kind_text(ApiError::ai_unavailable), "ai_unavailable");
  EXPECT_EQ(error_kind_text(ApiError::duplicate), "duplicate");
  EXPECT_EQ(error_kind_text(ApiError::no_notebook), "no_notebook");
  EXPECT_EQ(error_kind_text(ApiError::error), "error");
}

// The table also fixes which rule wins. 409 and 429 decide before the body's code is looked at, so
// 409 with ai_disabled is duplicate. For the other failing statuses shown, a known code picks the
// kind, and a code that is missing, not a string or nested in an array leaves plain error.
TEST_F(SendApiRequest, AnswersByStatusAndCode) {
  const std::string html = "<html><body>Service Unavailable</body></html>";
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;  // in turn, for the call's attempts
    std::string expected;
    // Stays 1 unless the first reply is a 401, which makes the call renew its token and send once
    // more.
    std::size_t attempts = 1;
  };
  const std::vector<Case> cases = {
      // A body on a 204 breaks the connection's framing: the fake hangs up after it.
      {"204 with a body",
       {FakeReply(204, R"({"ignored":true})").with_header("Connection", "close")},
       "null"},
      {"200 object", {{200, R"({"id":"01A","n":1.5})"}}, R"({"id":"01A","n":1.5})"},
      {"201 array", {{201, R"([1,"two",null])"}}, R"([1,"two",null])"},
      {"200 bare string", {{200, R"("done")"}}, R"("done")"},
      {"200 empty", {{200, ""}}, "!error"},
      {"200 broken JSON", {{200, R"({"id":)"}}, "!error"},
      {"503 HTML", {{503, html, "text/html"}}, "!ai_unavailable"},
      {"500 HTML", {{500, html, "text/html"}}, "!error"},
      {"404 duplicate_headword", {{404, R"({"code":"duplicate_headword"})"}}, "!duplicate"},
      {"404 notebook_not_found", {{404, R"({"code":"notebook_not_found"})"}}, "!no_notebook"},
      {"404 other code", {{404, R"({"code":"word_not_found"})"}}, "!error"},
      {"404 no body", {{404, ""}}, "!error"},
      {"409", {{409, R"({"code":"conflict"})"}}, "!duplicate"},
      {"429", {{429, ""}}, "!ai_unavailable"},
      {"400 ai_disabled", {{400, R"({"code":"ai_disabled"})"}}, "!ai_unavailable"},
      {"402 ai_quota_exceeded", {{402, R"({"code":"ai_quota_exceeded"})"}}, "!ai_unavailable"},
      {"403 email_unverified", {{403, R"({"code":"email_unverified"})"}}, "!ai_unavailable"},
      {"409 before ai code", {{409, R"({"code":"ai_disabled"})"}}, "!duplicate"},
      {"429 before notebook code", {{429, R"({"code":"notebook_not_found"})"}}, "!ai_unavailable"},
      {"code is a number", {{400, R"({"code":409})"}}, "!error"},
      {"code is null", {{404, R"({"code":null})"}}, "!error"},
      {"code in an array", {{400, R"([{"code":"duplicate_headword"}])"}}, "!error"},
      {"403 plain", {{403, R"({"code":"forbidden"})"}}, "!error"},
      {"302 not followed", {{302, "", "text/plain"}}, "!error"},
      {"401, renewed, 200", {{401, ""}, {200, R"({"ok":1})"}}, R"({"ok":1})", 2},
      {"401, renewed, 401", {{401, ""}, {401, ""}}, "!signed_out", 2},
      {"401, renewed, 401 with ai_quota_exceeded",
       {{401, ""}, {401, R"({"code":"ai_quota_exceeded"})"}},
       "!ai_unavailable",
       2},
      {"401, renewed, 404 notebook_not_found",
       {{401, ""}, {404, R"({"code":"notebook_not_found"})"}},
       "!no_notebook",
       2},
  };
  // Each case gets a path of its own, /probe/0, /probe/1 and so on, because the fixture keeps
  // recording through the whole loop. Counting by path then gives this case's attempts alone,
  // without the refresh requests.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string path = "/probe/" + std::to_string(i);
    service_.reply("GET", "/api/v1" + path, c.replies);
    EXPECT_EQ(outcome_text(call(HttpMethod::get, path)), c.expected);
    EXPECT_EQ(service_.requests_to("/api/v1" + path).size(), c.attempts);
  }
}

TEST_F(SendApiRequest, SecondRefusalKeepsTheStoredSession) {
  // The single scripted 401 answers both attempts: the last reply of a list is repeated once the
  // list is used up.
  service_.reply("GET", "/api/v1/notebooks", {{401, ""}});
  EXPECT_EQ(outcome_text(call(HttpMethod::get, "/notebooks")), "!signed_out");

  // Exactly two attempts: the first token, then the renewed one.
  const auto attempts = service_.requests_to("/api/v1/notebooks");
  // Must be an ASSERT, since the next lines index both entries.
  ASSERT_EQ(attempts.size(), 2U);
  EXPECT_EQ(attempts[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(attempts[1].header("Authorization"), "Bearer access-2");
  // One refresh got access-1 before the first attempt, the other got access-2 after the 401.
  EXPECT_EQ(refreshes_.load(), 2);
  // A second 401 ends this call as signed_out, but it does not count as the end of the sign-in:
  // the saved session stays as it was and is not cleared.
  EXPECT_EQ(store_.stored(), testing::stored_session());
  EXPECT_EQ(store_.clears(), 0);
}

// The first refresh grants a1, the call is refused with 401, and the second refresh gets a 503.
// The result is the renewal's kind, error, although a 503 on the call itself would read
// ai_unavailable. Without a new token the call is not sent again, hence one request.
TEST_F(SendApiRequest, FailedRenewalEndsTheCallWithItsKind) {
  service_.reply("GET", "/api/v1/notebooks", {{401, ""}});
  bool first = true;
  service_.on("POST", "/api/v1/auth/refresh", [&first](const testing::RecordedRequest&) {
    // exchange returns the old value and stores false, so the grant is true for the first refresh
    // and false for later ones. The flag is a local held by reference, so no refresh may arrive
    // after the test body has ended.
    const bool grant = std::exchange(first, false);
    return grant ? FakeReply{200, R"({"accessToken":"a1","expiresIn":600})"}
                 : FakeReply{503, "busy", "text/plain"};
  });
  EXPECT_EQ(outcome_text(call(HttpMethod::get, "/notebooks")), "!error");
  EXPECT_EQ(service_.requests_to("/api/v1/notebooks").size(), 1U);
}

TEST_F(SendApiRequest, IdempotencyKeyIsOnePerCallAndSharedByItsAttempts) {
  const std::string path = "/notebooks/01HNOTEBOOK0000000000000000/words";
  // Three replies for two calls: the first call uses up the 401 and W1, the second gets W2.
  service_.reply("POST", "/api/v1" + path,
                 {{401, ""}, {201, R"({"id":"W1"})"}, {201, R"({"id":"W2"})"}});
  const json::Json body = {{"headword", "tree"}};

  EXPECT_EQ(outcome_text(call(HttpMethod::post, path, true, body)), R"({"id":"W1"})");
  EXPECT_EQ(outcome_text(call(HttpMethod::post, path, true, body)), R"({"id":"W2"})");
  service_.reply("GET", "/api/v1/notebooks", {{200, "[]"}});
  EXPECT_EQ(outcome_text(call(HttpMethod::get, "/notebooks")), "[]");

  const auto posts = service_.requests_to("/api/v1" + path);
  ASSERT_EQ(posts.size(), 3U);
  // Checked for presence before it is compared, because two absent headers would also compare
  // equal, and because it is dereferenced below.
  const auto first_key = posts[0].header("Idempotency-Key");
  ASSERT_TRUE(first_key.has_value());
  EXPECT_EQ(posts[1].header("Idempotency-Key"), first_key);
  // The second call has the same path and body as the first and still gets a new key: the key
  // belongs to the call, not to its content.
  EXPECT_NE(posts[2].header("Idempotency-Key"), first_key);
  // A version 4 UUID in lower case: the third group starts with 4, the fourth with 8, 9, a or b.
  const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(*first_key, v4)) << *first_key;
  EXPECT_TRUE(std::regex_match(posts[2].header("Idempotency-Key").value_or(""), v4));
  EXPECT_EQ(posts[0].body, R"({"headword":"tree"})");
  EXPECT_EQ(posts[1].body, posts[0].body);

  EXPECT_EQ(service_.requests_to("/api/v1/notebooks").at(0).header("Idempotency-Key"),
            std::nullopt);
}

TEST_F(SendApiRequest, ManyKeysNeverRepeat) {
  service_.reply("POST", "/api/v1/ai/cards", {{202, R"({"jobId":"J"})"}});
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(call(HttpMethod::post, "/ai/cards", true, json::Json::object()).has_value());
  }
  // Equal keys fold into one entry of the set, so 20 requests with a repeated key leave fewer than
  // 20.
  for (const auto& request : service_.requests_to("/api/v1/ai/cards")) {
    keys.insert(request.header("Idempotency-Key").value_or(""));
  }
  EXPECT_EQ(keys.size(), 20U);
}

// Needs its own session, since the fixture's store already holds one. The whole request list must
// be empty: with nothing saved, not even a refresh is tried.
TEST(SendApiRequestWithoutSession, SendsNothingAndIsSignedOut) {
  testing::FakeService service;
  runtime::TaskRuntime runtime;
  NetClient net;
  ServiceClient client(net, service.api_base());
  testing::MemorySessionStore empty;
  session::Session session(client, empty, runtime.blocking_executor());
  const auto result = runtime.block_on(
      send_api_request(client, session, HttpMethod::get, "/notebooks", std::nullopt, false));
  EXPECT_EQ(outcome_text(result), "!signed_out");
  EXPECT_TRUE(service.requests().empty());
}

TEST(SendApiRequestOffline, NoAnswerIsOfflineWithoutRetry) {
  for (auto mode :
       {testing::RawServer::Mode::close_after_request, testing::RawServer::Mode::silent}) {
    testing::RawServer server(mode);
    runtime::TaskRuntime runtime;
    // The silent server never answers, so this 300 ms limit is what ends that round.
    NetClient net(std::chrono::milliseconds(300));
    ServiceClient client(net, server.origin() + "/api/v1");
    testing::MemorySessionStore store(testing::stored_session());
    session::Session session(client, store, runtime.blocking_executor());
    // The refresh itself cannot get an answer either.
    const auto result = runtime.block_on(
        send_api_request(client, session, HttpMethod::get, "/notebooks", std::nullopt, false));
    EXPECT_EQ(outcome_text(result), "!offline");
    // Being unreachable says nothing about the sign-in, so the saved session must survive.
    EXPECT_EQ(store.stored(), testing::stored_session());
  }
}

TEST_F(SendApiRequest, DroppedConnectionAfterATokenIsOffline) {
  // Gets the token from the working service first. The refresh is then already over, and the
  // dropped connection is that of the API request itself.
  ASSERT_TRUE(run(session_.access_token()).has_value());
  testing::RawServer server(testing::RawServer::Mode::close_after_request);
  ServiceClient elsewhere(net_, server.origin() + "/api/v1");
  const auto result = run(
      send_api_request(elsewhere, session_, HttpMethod::get, "/notebooks", std::nullopt, false));
  EXPECT_EQ(outcome_text(result), "!offline");
}

}  // namespace
}  // namespace tobrin::api
