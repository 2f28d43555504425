/*
 * Drives Session against a fake HTTP service, an in-memory store and a clock the tests move by
 * hand. A call for a token is answered from memory while the token has more than 30 seconds left;
 * otherwise the refresh token goes to the service and the answer updates memory and store. The
 * tests cover that path, its failures, sign-in and sign-out, and calls that overlap. Those that
 * need a clean start build their own store and Session, while the rest share the fixture's, where
 * each token call builds on the state left by the one before.
 */
#include "core/session/session.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/raw_server.h"
#include "support/service_fixture.h"

namespace tobrin::session {
namespace {

using api::ApiError;
using testing::FakeReply;
using testing::stored_session;

const char* const refresh_path = "/api/v1/auth/refresh";

class SessionTest : public testing::ServiceFixture {
 protected:
  // /auth/refresh answers these replies in turn (the last one repeats).
  void refresh_answers(std::vector<FakeReply> replies) {
    service_.reply("POST", refresh_path, std::move(replies));
  }
  std::size_t refresh_requests() const { return service_.requests_to(refresh_path).size(); }
  // Folds a result into one string, so that tests can compare it directly: the token itself, or
  // "!" and the error's name, as in "!error".
  std::string token() {
    const auto result = run(session_.access_token());
    return result ? *result : "!" + std::string(api::error_kind_text(result.error()));
  }
};

TEST_F(SessionTest, WithoutStoredSessionNothingIsSent) {
  testing::MemorySessionStore empty;
  // A separate Session over an empty store, because the fixture's own store already holds a
  // session.
  Session session(client_, empty, runtime_.blocking_executor());
  EXPECT_EQ(run(session.current_user()), std::nullopt);
  EXPECT_EQ(run(session.access_token()), tl::unexpected(ApiError::signed_out));
  EXPECT_EQ(run(session.renew_refused_token("x")), tl::unexpected(ApiError::signed_out));
  EXPECT_TRUE(service_.requests().empty());
  // Three calls, one load: finding nothing is remembered as well.
  EXPECT_EQ(empty.loads(), 1);  // read once per process
}

TEST_F(SessionTest, CurrentUserReadsTheStoreWithoutTheNetwork) {
  EXPECT_EQ(run(session_.current_user()), stored_session().user);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SessionTest, FirstTokenIsRefreshedThenReused) {
  EXPECT_EQ(token(), "access-1");
  EXPECT_EQ(token(), "access-1");
  const auto refreshes = service_.requests_to(refresh_path);
  ASSERT_EQ(refreshes.size(), 1U);
  // The refresh token travels in the body, and the request carries no Authorization header.
  EXPECT_EQ(refreshes[0].body, R"({"refreshToken":"refresh-0"})");
  EXPECT_EQ(refreshes[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(refreshes[0].header("Content-Type"), "application/json");
  // The service's default answer leaves the saved record as it was.
  EXPECT_EQ(store_.stored(), stored_session());
}

TEST_F(SessionTest, RefreshesWhenTheTokenHasThirtySecondsLeft) {
  refresh_answers({{200, R"({"accessToken":"early","expiresIn":100})"},
                   {200, R"({"accessToken":"late","expiresIn":100})"}});
  // The clock moves only through advance(), so the 100 seconds count down exactly: 69 gone leaves
  // 31 and the token is reused, 70 gone leaves 30 and it is replaced.
  EXPECT_EQ(token(), "early");
  advance(std::chrono::seconds(69));  // 31 s left
  EXPECT_EQ(token(), "early");
  advance(std::chrono::seconds(1));  // 30 s left
  EXPECT_EQ(token(), "late");
  EXPECT_EQ(refresh_requests(), 2U);
}

TEST_F(SessionTest, ConcurrentCallsWithAnExpiredTokenShareOneRefresh) {
  // The 150 ms delay keeps the second refresh open while the other calls arrive, so they have to
  // wait for its result instead of starting their own.
  refresh_answers({{200, R"({"accessToken":"old","expiresIn":60})"},
                   FakeReply(200, R"({"accessToken":"new","expiresIn":600})")
                       .after(std::chrono::milliseconds(150))});
  EXPECT_EQ(token(), "old");
  advance(std::chrono::seconds(61));
  service_.reply("GET", "/api/v1/notebooks", {{200, "[]"}});

  constexpr int calls = 10;
  std::latch done(calls);
  std::mutex results_mutex;
  std::vector<std::string> results;
  for (int i = 0; i < calls; ++i) {
    runtime_.spawn<api::ApiResult>(
        api_.send_api_request(api::HttpMethod::get, "/notebooks", std::nullopt, false),
        [&](runtime::TaskOutcome<api::ApiResult> outcome) {
          {
            // The callbacks all append to one vector, so they take turns through this mutex.
            std::lock_guard held(results_mutex);
            results.push_back(outcome && *outcome ? (*outcome)->dump() : "failed");
          }
          // Counted down only after the result is in and the mutex is free: once done.wait()
          // returns, all ten entries are there and no callback touches the vector again.
          done.count_down();
        });
  }
  done.wait();

  EXPECT_EQ(results, std::vector<std::string>(calls, "[]"));
  EXPECT_EQ(refresh_requests(), 2U);  // the first token, then one for all ten
  const auto sent = service_.requests_to("/api/v1/notebooks");
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(calls));
  for (const auto& request : sent) {
    // None of the ten may have gone out with the expired token.
    EXPECT_EQ(request.header("Authorization"), "Bearer new");
  }
}

TEST_F(SessionTest, RefreshAnswerReplacesOnlyWhatItBrings) {
  const User newer{"01U", "new@example.com", "Ada L."};
  struct Case {
    const char* name;
    std::string answer;
    Saved expected;
  };
  // Each answer has expiresIn 0, so its token is handed out once and the following call must
  // refresh again, which reveals the refresh token the session kept.
  const std::vector<Case> cases = {
      {"no refreshToken, no user", R"({"accessToken":"a","expiresIn":0})", stored_session()},
      {"null refreshToken and user",
       R"({"accessToken":"a","expiresIn":0,"refreshToken":null,"user":null})", stored_session()},
      {"new refreshToken", R"({"accessToken":"a","expiresIn":0,"refreshToken":"refresh-9"})",
       Saved{"refresh-9", stored_session().user}},
      {"new user",
       R"({"accessToken":"a","expiresIn":0,"user":{"id":"01U","email":"new@example.com",)"
       R"("displayName":"Ada L."}})",
       Saved{"refresh-0", newer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store and Session per case, so that no token or user carries over from the case
    // before.
    testing::MemorySessionStore store(stored_session());
    Session session(client_, store, runtime_.blocking_executor());
    refresh_answers({{200, c.answer}});
    EXPECT_EQ(run(session.access_token()), "a");
    EXPECT_EQ(store.stored(), c.expected);
    // Memory and store must agree: the user is checked in both.
    EXPECT_EQ(run(session.current_user()), c.expected.user);
    // The next refresh (the token expires at once) sends the kept token.
    ASSERT_TRUE(run(session.access_token()).has_value());
    EXPECT_EQ(service_.requests_to(refresh_path).back().body,
              R"({"refreshToken":")" + c.expected.refresh_token + R"("})");
  }
}

TEST_F(SessionTest, UnreadableRefreshAnswerChangesNothing) {
  // The answers have status 200 but cannot be read: three badly spelled numbers, trailing text and
  // an empty body. They count as a failed refresh, not as a sign-out.
  for (const char* answer :
       {R"({"accessToken":"a","expiresIn":-5})", R"({"accessToken":"a","expiresIn":3.5})",
        R"({"accessToken":"a","expiresIn":1e3})",
        R"({"accessToken":"a","expiresIn":60,"refreshToken":"r2"} x)", ""}) {
    SCOPED_TRACE(answer);
    refresh_answers({{200, answer}});
    const auto before = refresh_requests();
    EXPECT_EQ(token(), "!error");
    EXPECT_EQ(token(), "!error");  // no token was kept: it asks again
    // Both token() calls reached the service, so the failure itself was not remembered either.
    EXPECT_EQ(refresh_requests(), before + 2);
  }
  // Five answers with two calls each make ten refreshes, and none of them touched the store.
  EXPECT_EQ(store_.saves(), 0);
  EXPECT_EQ(store_.clears(), 0);
  EXPECT_EQ(run(session_.current_user()), stored_session().user);
}

TEST_F(SessionTest, RefusedRefreshEndsTheSession) {
  // Only these two statuses mean that the refresh token itself was refused; the next test shows
  // others that leave the session alone.
  for (int status : {401, 403}) {
    SCOPED_TRACE(status);
    testing::MemorySessionStore store(stored_session());
    Session session(client_, store, runtime_.blocking_executor());
    refresh_answers({{status, R"({"code":"invalid_refresh_token"})"}});
    EXPECT_EQ(run(session.access_token()), tl::unexpected(ApiError::signed_out));
    EXPECT_EQ(store.stored(), std::nullopt);
    EXPECT_EQ(store.clears(), 1);
    EXPECT_EQ(run(session.current_user()), std::nullopt);
    const auto before = refresh_requests();
    EXPECT_EQ(run(session.access_token()), tl::unexpected(ApiError::signed_out));
    // Once the session has ended, the answer comes without another request.
    EXPECT_EQ(refresh_requests(), before);
  }
}

TEST_F(SessionTest, OtherRefreshFailuresKeepTheSession) {
  refresh_answers({{200, R"({"accessToken":"first","expiresIn":60})"}});
  EXPECT_EQ(token(), "first");
  // 45 of 60 seconds are gone, which leaves 15.
  advance(std::chrono::seconds(45));  // inside the margin: the next call refreshes
  for (int status : {500, 502, 400, 302}) {
    SCOPED_TRACE(status);
    // The body is not JSON, so the outcome has to follow from the status alone.
    refresh_answers({{status, "<html>down</html>", "text/html"}});
    EXPECT_EQ(token(), "!error");
  }
  EXPECT_EQ(store_.stored(), stored_session());
  EXPECT_EQ(store_.clears(), 0);

  // No answer at all: offline, and the session still stands.
  testing::RawServer dead(testing::RawServer::Mode::close_after_request);
  // This client and Session share the fixture's store but talk to a server that closes the
  // connection without answering.
  api::ServiceClient elsewhere(net_, dead.origin() + "/api/v1");
  Session offline_session(elsewhere, store_, runtime_.blocking_executor());
  // A missing answer is reported as offline, apart from the plain error that a bad status gives.
  EXPECT_EQ(run(offline_session.access_token()), tl::unexpected(ApiError::offline));
  EXPECT_EQ(store_.stored(), stored_session());

  // The expired token was kept, so a working refresh still follows.
  refresh_answers({{200, R"({"accessToken":"second","expiresIn":60})"}});
  EXPECT_EQ(token(), "second");
}

TEST_F(SessionTest, RenewalReusesATokenThatAnotherTaskReplaced) {
  EXPECT_EQ(token(), "access-1");
  // "stale" is not the token the session holds, so another task must have renewed it already: the
  // current token is returned without a request. Passing "access-1", the current one, does force a
  // refresh.
  EXPECT_EQ(run(session_.renew_refused_token("stale")), "access-1");
  EXPECT_EQ(refreshes_.load(), 1);
  EXPECT_EQ(run(session_.renew_refused_token("access-1")), "access-2");
  EXPECT_EQ(refreshes_.load(), 2);
}

TEST_F(SessionTest, StartAndEndSession) {
  testing::MemorySessionStore store;
  // The last argument is the clock. It reads the fixture's now_, so expiry follows advance() here
  // too.
  Session session(client_, store, runtime_.blocking_executor(), [this] { return now_.load(); });
  const ApiUser user{"01NEW", "new@example.com", "Newcomer"};

  // A session needs both a refresh token and a user. If either is missing, start_session answers
  // false and saves nothing.
  EXPECT_FALSE(run(session.start_session(AuthSession{"A", 600, std::nullopt, user})));
  EXPECT_FALSE(run(session.start_session(AuthSession{"A", 600, "R", std::nullopt})));
  EXPECT_EQ(store.saves(), 0);

  EXPECT_TRUE(run(session.start_session(AuthSession{"A", 600, "R", user})));
  EXPECT_EQ(store.stored(), (Saved{"R", to_user(user)}));
  EXPECT_EQ(run(session.current_user()), to_user(user));
  // The token from sign-in has 600 seconds left, well beyond the margin, so it is served without a
  // refresh.
  EXPECT_EQ(run(session.access_token()), "A");
  EXPECT_TRUE(service_.requests().empty());

  run(session.end_session());
  EXPECT_EQ(store.stored(), std::nullopt);
  EXPECT_EQ(run(session.current_user()), std::nullopt);
  EXPECT_EQ(run(session.access_token()), tl::unexpected(ApiError::signed_out));
  // Ending the session is local as well: the service hears nothing about it.
  EXPECT_TRUE(service_.requests().empty());
}

enum class Change { sign_out, sign_in_other };

// Holds references across its suspensions, so the caller must keep session and other alive until
// it has finished. The test below waits for changed before either goes out of scope.
asio::awaitable<void> apply(Session& session, Change change, const ApiUser& other) {
  if (change == Change::sign_out) {
    co_await session.end_session();
  } else {
    // Named first: g++ 12 destroys a braced temporary inside co_await twice.
    AuthSession answer{"access-other", 600, "refresh-other", other};
    co_await session.start_session(std::move(answer));
  }
}

// A sign-out or a new sign-in that comes while a refresh waits for its answer
// reaches the store after the refresh's own write, so the renewed old session
// cannot come back at the next start.
TEST_F(SessionTest, ChangeDuringARefreshIsStoredAfterIt) {
  const ApiUser other{"01OTHER", "bo@example.com", "Bo"};
  struct Case {
    const char* name;
    Change change;
    std::optional<Saved> stored;
  };
  const std::vector<Case> cases = {
      {"sign-out", Change::sign_out, std::nullopt},
      {"another user signs in", Change::sign_in_other, Saved{"refresh-other", to_user(other)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MemorySessionStore store(stored_session());
    Session session(client_, store, runtime_.blocking_executor());
    // The handler owns the latch through a shared pointer and waits on a shared_future, since a
    // plain std::future could not be copied along with it.
    auto arrived = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::promise<void>>();
    service_.on("POST", refresh_path,
                [arrived, answer = release->get_future().share()](const testing::RecordedRequest&) {
                  arrived->count_down();
                  // Holds the answer back until the test sets release, which keeps the refresh in
                  // flight for as long as the test needs.
                  answer.wait();
                  return FakeReply{
                      200,
                      R"({"accessToken":"renewed","expiresIn":3600,"refreshToken":"refresh-1"})"};
                });

    std::promise<api::TokenResult> refreshed;
    runtime_.spawn<api::TokenResult>(
        session.access_token(), [&refreshed](runtime::TaskOutcome<api::TokenResult> outcome) {
          refreshed.set_value(outcome ? *outcome : tl::unexpected(ApiError::error));
        });
    arrived->wait();  // the refresh holds the session lock now
    std::promise<void> changed;
    runtime_.spawn<void>(apply(session, c.change, other),
                         [&changed](const runtime::TaskOutcome<void>&) { changed.set_value(); });
    // Tasks start in the order they were spawned: once this one ran, the
    // change has gone as far as it can while the refresh waits.
    run([]() -> asio::awaitable<void> { co_return; }());
    // The refresh may finish only now. Released any earlier, it could be over before the change
    // began, and the two would never overlap.
    release->set_value();

    // The caller that waited still gets the renewed token, although the session has ended or
    // changed hands meanwhile.
    EXPECT_EQ(refreshed.get_future().get(), "renewed");
    // Store and user are examined only once the change is complete; the refresh alone would have
    // left refresh-1 in the store.
    changed.get_future().wait();
    EXPECT_EQ(store.stored(), c.stored);
    EXPECT_EQ(run(session.current_user()),
              c.stored ? std::optional<User>(c.stored->user) : std::nullopt);
  }
}

TEST_F(SessionTest, UnwritableStoreKeepsTheSessionInMemory) {
  store_.fail_saves(true);
  refresh_answers({{200, R"({"accessToken":"a","expiresIn":600,"refreshToken":"r2"})"}});
  EXPECT_EQ(token(), "a");
  // One write was tried and failed, so the store still holds the old record, while the new token
  // is served from memory.
  EXPECT_EQ(store_.saves(), 1);
  EXPECT_EQ(store_.stored(), stored_session());
  EXPECT_EQ(token(), "a");
}

TEST_F(SessionTest, ExpiresInBeyondTheClockIsFarFuture) {
  // The largest 64-bit value, 2^64 - 1 seconds, which the clock cannot represent; the expiry stops
  // at its maximum instead of wrapping into the past.
  refresh_answers({{200, R"({"accessToken":"forever","expiresIn":18446744073709551615})"}});
  EXPECT_EQ(token(), "forever");
  // About 3.15e18 nanoseconds, which still fits a signed 64-bit count.
  advance(std::chrono::hours(24 * 365 * 100));
  EXPECT_EQ(token(), "forever");
  EXPECT_EQ(refresh_requests(), 1U);
}

}  // namespace
}  // namespace tobrin::session
