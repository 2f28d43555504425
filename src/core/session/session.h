// The signed-in session: the stored refresh token and user, the access token
// in memory, and the one refresh at a time that renews it.
//
// Every operation takes the session lock (an AsyncMutex: waiters are
// suspended, no thread blocks) and releases it before it returns.
// access_token and renew_refused_token hold it across a whole refresh, so
// callers queued behind a refresh use its result instead of starting
// another. Secret-store calls run on the runtime's blocking executor, always
// with the lock held, so the store sees the changes in the order the
// session made them.
//
// The stored session is read from the store at most once per process, by
// the first operation that needs it; a failed read counts as no session.
//
// All operations are coroutines for the task runtime; `service` and `store`
// must outlive the session.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

#include "core/api/service_client.h"
#include "core/api/token_source.h"
#include "core/ports/session_store.h"
#include "core/runtime/async_mutex.h"
#include "core/session/records.h"
#include "core/session/session_state.h"

namespace tobrin::session {

class Session final : public api::TokenSource {
 public:
  using Now = std::function<Clock::time_point()>;

  // `blocking` runs the store's calls (TaskRuntime::blocking_executor());
  // `now` is the monotonic clock, replaceable in tests.
  Session(api::ServiceClient& service, ports::SessionStore& store, asio::any_io_executor blocking,
          Now now = &Clock::now);

  // The user of the stored session, or none. No network call.
  asio::awaitable<std::optional<User>> current_user();

  // The current access token, refreshed first when there is none or it
  // expires within 30 seconds. signed_out without a stored session (no
  // request is made); a failed refresh gives its kind.
  asio::awaitable<api::TokenResult> access_token() override;

  // After the service refused `refused`: the current token when another task
  // has replaced it meanwhile, else the result of a refresh.
  asio::awaitable<api::TokenResult> renew_refused_token(std::string refused) override;

  // Begins a session from a token answer that has a refresh token and a
  // user (the connect flow checks both): under the lock, stores them and
  // sets the access token. Answers false, changing nothing, when either is
  // missing.
  asio::awaitable<bool> start_session(AuthSession answer);

  // Under the lock, deletes the stored item and forgets the session and the
  // access token.
  asio::awaitable<void> end_session();

 private:
  // The steps below expect the session lock to be held.
  asio::awaitable<void> load_stored();
  asio::awaitable<api::TokenResult> refresh_session();

  api::ServiceClient& service_;
  ports::SessionStore& store_;
  asio::any_io_executor blocking_;
  Now now_;
  runtime::AsyncMutex lock_;
  SessionState state_;  // only with lock_ held
};

}  // namespace tobrin::session
