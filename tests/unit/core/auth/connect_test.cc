/*
 * Runs the whole desktop sign-in: a connect opens an address, waits on a loopback port for the
 * browser's callback, trades the code for tokens and fills the session. Each fixture test starts a
 * connect on the runtime, reads the port and state from the recorded address, and sends requests
 * as the browser would. It then compares the outcome with what reached the service, the store and
 * the event sink. The remaining tests cover the PKCE values and the cancel handle alone.
 */
#include "core/auth/connect.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "core/auth/callback_reply.h"
#include "core/auth/pkce.h"
#include "core/json/strict_parse.h"
#include "support/browser.h"
#include "support/raw_server.h"

namespace tobrin::auth {
namespace {

using testing::browser_exchange;
using testing::FakeReply;
using testing::token_path;

// NOLINTBEGIN(cert-err58-cpp): test constants.
const std::string success_reply = callback_reply_bytes(CallbackReply::success);
// Whole replies, head and body, are compared, so a wrong status or page cannot pass as the right
// one.
const std::string refusal_reply = callback_reply_bytes(CallbackReply::refusal);
const std::string bad_request_reply = callback_reply_bytes(CallbackReply::bad_request);
const std::string not_found_reply = callback_reply_bytes(CallbackReply::not_found);
// NOLINTEND(cert-err58-cpp)

bool is_base64url_43(const std::string& text) {
  // regex_match must cover the full text. 43 characters are what 32 bytes give in base64url
  // without padding: 256 bits in groups of 6, rounded up.
  return std::regex_match(text, std::regex("[A-Za-z0-9_-]{43}"));
}

class Connect : public testing::ConnectFixture {};

TEST_F(Connect, TradesTheBrowsersCodeForASession) {
  const auto result = start_connect();
  const auto page = this->page(0);

  // The address: redirect_uri first, form-encoded, then the PKCE pairs.
  EXPECT_TRUE(std::regex_match(
      page.address,
      std::regex(
          R"(https://app\.tobrin\.test/connect-desktop\?redirect_uri=http%3A%2F%2F127\.0\.0\.1%3A[0-9]+%2Fcallback&state=[A-Za-z0-9_-]{43}&code_challenge=[A-Za-z0-9_-]{43}&code_challenge_method=S256)")));
  ASSERT_NE(page.port, 0);
  // Ties the port read by the fixture to the full URI, so a changed path or host shows here.
  EXPECT_EQ(page.redirect_uri, "http://127.0.0.1:" + std::to_string(page.port) + "/callback");

  EXPECT_EQ(
      browser_exchange(page.port, testing::callback_request("code=the-code&state=" + page.state)),
      success_reply);
  EXPECT_EQ(outcome(result), "user 01HNEW");
  EXPECT_EQ(result.get(), (session::User{"01HNEW", "bo@example.com", "Bo"}));

  const auto requests = service_.requests_to(token_path);
  ASSERT_EQ(requests.size(), 1U);
  // The trade happens before there is an access token, so the request must not carry one.
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  const auto body = json::parse_strict(requests[0].body);
  ASSERT_TRUE(body);
  // A missing verifier becomes an empty string, which then fails the check of its form.
  const std::string verifier = body->value("codeVerifier", "");
  EXPECT_TRUE(is_base64url_43(verifier));
  EXPECT_TRUE(is_base64url_43(page.state));
  // Compared without printing: a failure must not show the secrets.
  EXPECT_TRUE(page.challenge == s256_challenge(verifier));
  std::string masked_body = requests[0].body;
  // The test for an empty verifier is needed because find("") matches at 0 and replace would then
  // insert the word at the front.
  if (const auto at = masked_body.find(verifier); !verifier.empty() && at != std::string::npos) {
    masked_body.replace(at, verifier.size(), "VERIFIER");
  }
  // Replacing the random verifier leaves a fixed text that can be compared as a whole and printed
  // on failure. The members stand in alphabetical order, in the device object too.
  EXPECT_EQ(
      masked_body,
      R"({"code":"the-code","codeVerifier":"VERIFIER","device":{"appVersion":"0.1.1","deviceId":"device-1","deviceName":"Linux","platform":"desktop"},"redirectUri":")" +
          page.redirect_uri + R"("})");

  // The refresh token and the user are saved. The access token is not part of the saved value; the
  // session hands it out itself.
  EXPECT_EQ(store_.stored(), (session::Saved{"refresh-new", {"01HNEW", "bo@example.com", "Bo"}}));
  EXPECT_EQ(runtime_.block_on(session_.access_token()), "access-new");
  EXPECT_EQ(events_.events(), std::vector<std::string>{"session:changed"});
  // A finished connect leaves nothing for a later cancel to fire at, and its port is closed.
  EXPECT_EQ(pending_.snapshot(), std::shared_ptr<CancelHandle>());
  EXPECT_FALSE(testing::port_accepts(page.port));
}

TEST(Pkce, ChallengeIsTheVerifiersSha256) {
  // SHA-256("abc") = ba7816bf...15ad, in base64url.
  EXPECT_EQ(s256_challenge("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  const auto values = make_pkce_values();
  EXPECT_TRUE(is_base64url_43(values.verifier));
  EXPECT_TRUE(is_base64url_43(values.state));
  EXPECT_TRUE(values.challenge == s256_challenge(values.verifier));
  // The state travels in the address the browser opens, while the verifier is sent just with the
  // token request. They must therefore be different values.
  EXPECT_TRUE(values.verifier != values.state);
}

// The cases run one after another against a single connect, so each also shows that those before
// it left the listener open. The good request at the end still has to succeed.
TEST_F(Connect, RequestsThatDoNotEndTheWait) {
  // Set before the connect starts. It keeps the silent connection below from holding the listener
  // for the fixture's 5 seconds.
  limits_.read = std::chrono::milliseconds(300);
  const auto result = start_connect();
  const auto page = this->page(0);
  const std::string& state = page.state;
  std::string last_wrong = state;
  // Picks a character that surely differs: a state ending in "A" gets "B", another ending gets
  // "A".
  last_wrong.back() = state.back() == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string request;
    std::optional<std::string> reply;
  };
  const std::vector<Case> cases = {
      {"code of 257 bytes",
       testing::callback_request("code=" + std::string(257, 'c') + "&state=" + state),
       bad_request_reply},
      {"state differs in its last character",
       testing::callback_request("code=c&state=" + last_wrong), bad_request_reply},
      {"no state", testing::callback_request("code=c"), bad_request_reply},
      {"favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", not_found_reply},
      {"POST callback", "POST /callback?code=c&state=" + state + " HTTP/1.1\r\n\r\n",
       not_found_reply},
      {"lower-case get", "get /callback?code=c&state=" + state + " HTTP/1.1\r\n\r\n",
       not_found_reply},
      {"not UTF-8", "GET /callback?code=\xC0&state=" + state + " HTTP/1.1\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(browser_exchange(page.port, c.request), c.reply) << c.name;
  }
  EXPECT_EQ(not_found_reply.find("\r\n\r\n") + 4, not_found_reply.size());  // empty body

  // A connection that stays silent is dropped after the read limit, without
  // a reply; the request queued behind it is served after that.
  testing::SilentConnection silent(page.port);
  ASSERT_TRUE(silent.connected());
  // Here the state comes before the code: the order of the parameters does not matter.
  EXPECT_EQ(browser_exchange(page.port, testing::callback_request("state=" + state + "&code=good")),
            success_reply);
  EXPECT_EQ(silent.read_until_closed(), "");

  EXPECT_EQ(outcome(result), "user 01HNEW");
  const auto requests = service_.requests_to(token_path);
  // One request in total, so none of the codes refused above was traded.
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(json::parse_strict(requests[0].body)->value("code", ""), "good");
}

// The request is correct in code and state, so the sender's address alone decides. It gets no
// reply and does not end the wait, as the same request from loopback then succeeds.
TEST_F(Connect, APeerOutsideLoopbackGetsNoReply) {
  const auto outside = testing::non_loopback_address();
  if (!outside) {
    GTEST_SKIP() << "this machine has no IPv4 address outside 127.0.0.0/8";
  }
  const auto result = start_connect();
  const auto page = this->page(0);
  const auto proper = testing::callback_request("code=c&state=" + page.state);
  EXPECT_EQ(testing::browser_exchange_from(*outside, page.port, proper), "");
  // Has to be checked before the accepted request below, which does reach the service.
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_EQ(browser_exchange(page.port, proper), success_reply);
  EXPECT_EQ(outcome(result), "user 01HNEW");
}

// The state and code are valid, yet the error wins: the browser sees the refusal page, the connect
// ends as cancelled, and the code is not traded.
TEST_F(Connect, ErrorBeatsCode) {
  const auto result = start_connect();
  const auto page = this->page(0);
  EXPECT_EQ(browser_exchange(page.port, testing::callback_request("code=c&state=" + page.state +
                                                                  "&error=access_denied")),
            refusal_reply);
  EXPECT_EQ(outcome(result), "!cancelled");
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(Connect, CancelWhileWaitingClosesThePort) {
  EXPECT_TRUE(cancel_connect(pending_));  // nothing waiting: nothing happens
  const auto result = start_connect();
  const auto page = this->page(0);
  // Shows that the port was open before the cancel; otherwise its being closed afterwards would
  // prove nothing. The probe's bare connection does not end the wait.
  ASSERT_TRUE(testing::port_accepts(page.port));
  EXPECT_TRUE(cancel_connect(pending_));
  EXPECT_EQ(outcome(result), "!cancelled");
  EXPECT_FALSE(testing::port_accepts(page.port));
  EXPECT_EQ(pending_.snapshot(), std::shared_ptr<CancelHandle>());
  EXPECT_TRUE(service_.requests().empty());
}

// There is one pending slot, so starting a connect fires the handle of the one before. The older
// one must end as cancelled and close its port, while the newer keeps waiting until it is
// cancelled itself.
TEST_F(Connect, ANewerConnectCancelsTheOlder) {
  const auto first = start_connect();
  const auto first_page = page(0);
  const auto second = start_connect();
  // Addresses are numbered over the life of the fixture, so the second connect's is 1.
  const auto second_page = page(1);
  EXPECT_EQ(outcome(first), "!cancelled");
  EXPECT_NE(second_page.port, first_page.port);
  EXPECT_TRUE(second_page.state != first_page.state);
  EXPECT_FALSE(testing::port_accepts(first_page.port));

  EXPECT_TRUE(cancel_connect(pending_));
  EXPECT_EQ(outcome(second), "!cancelled");
  EXPECT_FALSE(testing::port_accepts(second_page.port));
}

// The browser is opened but sends nothing, so the wait runs out after 300 ms. The port and the
// pending slot must be freed just as after a cancel.
TEST_F(Connect, TimesOut) {
  limits_.wait = std::chrono::milliseconds(300);
  const auto result = start_connect();
  const auto page = this->page(0);
  EXPECT_EQ(outcome(result), "!timeout");
  EXPECT_FALSE(testing::port_accepts(page.port));
  EXPECT_EQ(pending_.snapshot(), std::shared_ptr<CancelHandle>());
}

// The silent connection alone could be read for 5 seconds, but the limit on the whole wait is 300
// ms and applies during a read as well.
TEST_F(Connect, TheLimitAppliesWhileAConnectionIsRead) {
  limits_.wait = std::chrono::milliseconds(300);
  const auto result = start_connect();
  const auto page = this->page(0);
  testing::SilentConnection silent(page.port);
  EXPECT_EQ(outcome(result), "!timeout");
}

TEST_F(Connect, TokenAnswers) {
  struct Case {
    const char* name;
    FakeReply reply;
    const char* expected;
  };
  // The successful case must stay last. The fixture is shared, and the checks for failures want no
  // saves, no user and no events at all since the test began. The 500 row has a complete body, so
  // there the status decides.
  const std::vector<Case> cases = {
      {"no user", {200, testing::token_answer(R"(,"refreshToken":"r")")}, "!error"},
      {"null user", {200, testing::token_answer(R"(,"refreshToken":"r","user":null)")}, "!error"},
      {"no refresh token",
       {200, testing::token_answer(R"(,"user":{"id":"1","email":"e","displayName":"d"})")},
       "!error"},
      {"not JSON", {200, "<html>"}, "!error"},
      {"refused", {400, R"({"code":"invalid_grant"})"}, "!error"},
      {"server error", {500, testing::full_token_answer}, "!error"},
      {"created", {201, testing::full_token_answer}, "user 01HNEW"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Replaces the reply set before, including the one from the fixture's constructor.
    service_.reply("POST", token_path, {c.reply});
    const auto result = start_connect();
    // Every round opens one address, so the case's index is also the page's index.
    const auto page = this->page(i);
    // The browser hears of success before the exchange fails.
    EXPECT_EQ(browser_exchange(page.port, testing::callback_request("code=c&state=" + page.state)),
              success_reply)
        << c.name;
    EXPECT_EQ(outcome(result), c.expected) << c.name;
    if (c.expected[0] == '!') {
      // A failed trade must leave no trace: nothing saved, nobody signed in and no event sent.
      EXPECT_EQ(store_.saves(), 0) << c.name;
      EXPECT_EQ(runtime_.block_on(session_.current_user()), std::nullopt) << c.name;
      EXPECT_TRUE(events_.events().empty()) << c.name;
    }
  }
}

TEST_F(Connect, NoAnswerToTheTokenRequestIsOffline) {
  testing::RawServer silent(testing::RawServer::Mode::close_after_request);
  api::ServiceClient unreachable(net_, silent.origin() + "/api/v1");
  auto promise = std::make_shared<std::promise<ConnectResult>>();
  auto result = promise->get_future().share();
  started_.push_back(result);
  // Spawned by hand because start_connect uses the fixture's client, and this connect needs one
  // whose server hangs up without answering.
  runtime_.spawn<ConnectResult>(
      connect({unreachable, session_, settings_, pending_, opener_, events_, testing::app_origin,
               "0.1.1", limits_}),
      [promise](runtime::TaskOutcome<ConnectResult> outcome) {
        // An exception becomes the error "thrown", so it would show as "!thrown" instead of being
        // rethrown in the test.
        promise->set_value(outcome ? std::move(*outcome) : tl::unexpected(std::string("thrown")));
      });
  const auto page = this->page(0);
  EXPECT_EQ(browser_exchange(page.port, testing::callback_request("code=c&state=" + page.state)),
            success_reply);
  EXPECT_EQ(outcome(result), "!offline");
}

TEST_F(Connect, BrowserThatCannotBeOpened) {
  opener_.fail(true);
  const auto result = start_connect();
  EXPECT_EQ(outcome(result), "!error");
  // The handle stays until the next connect or cancel_connect takes it.
  const auto left = pending_.snapshot();
  // Two checks: the snapshot worked, and it holds a handle.
  ASSERT_TRUE(left && *left);
  EXPECT_TRUE(cancel_connect(pending_));
  // The test's own shared pointer keeps the handle alive after cancel_connect has taken it out of
  // the slot.
  EXPECT_TRUE((*left)->fired());
}

// The two locks fail at different moments. The settings are needed after the browser's code has
// been accepted, so the browser hears of success, but no token request goes out. The pending slot
// is needed before the browser is opened.
TEST_F(Connect, PoisonedLocks) {
  testing::poison(settings_);
  const auto result = start_connect();
  const auto page = this->page(0);
  EXPECT_EQ(browser_exchange(page.port, testing::callback_request("code=c&state=" + page.state)),
            success_reply);
  EXPECT_EQ(outcome(result), "!lock");
  EXPECT_TRUE(service_.requests().empty());

  testing::poison(pending_);
  EXPECT_EQ(cancel_connect(pending_), tl::unexpected(std::string("lock")));
  EXPECT_EQ(outcome(start_connect()), "!lock");
  // Still the one address from the first connect: the second failed before opening another.
  EXPECT_EQ(opener_.urls().size(), 1U);
}

// The handle remembers that it was fired. If a fire woke current waiters alone, block_on would
// never return here.
TEST(CancelHandle, AFireBeforeTheWaitStillCounts) {
  runtime::TaskRuntime runtime;
  CancelHandle handle;
  handle.fire();
  runtime.block_on(handle.wait());
  EXPECT_TRUE(handle.fired());
}

TEST(CancelHandle, AFireFromAnotherThreadEndsTheWait) {
  runtime::TaskRuntime runtime;
  CancelHandle handle;
  std::promise<void> woke;
  auto woken = woke.get_future();
  runtime.spawn<void>(handle.wait(), [&woke](const runtime::TaskOutcome<void>& outcome) {
    if (outcome) woke.set_value();
  });
  // After 100 ms the wait must still be open, which shows that the later fire is what ends it.
  EXPECT_EQ(woken.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // The join makes sure that fire has returned before the thread object goes away; destroying a
  // joinable thread would end the program.
  std::thread([&handle] { handle.fire(); }).join();
  EXPECT_EQ(woken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace tobrin::auth
