/*
 * Hands out access tokens for the stored session and renews them through the service. A token
 * request loads the stored session on first use, returns the token in memory if it lasts long
 * enough, and otherwise goes on to refresh_session, which writes the store first and the memory
 * after it. The private steps rely on the lock their caller took and must not take it themselves.
 */
#include "core/session/session.h"

#include <utility>

#include "core/runtime/task_runtime.h"

namespace tobrin::session {
namespace {

using api::ApiError;

// Only these two statuses end the session; after other failures, such as a 500 or no answer, the
// stored refresh token is kept for a later attempt.
bool refresh_refused(long status) {
  return status == 401 || status == 403;
}

}  // namespace

Session::Session(api::ServiceClient& service, ports::SessionStore& store,
                 asio::any_io_executor blocking, Now now)
    : service_(service), store_(store), blocking_(std::move(blocking)), now_(std::move(now)) {}

asio::awaitable<void> Session::load_stored() {
  // NoSession returns here too, so a store found empty is not read again.
  if (!std::holds_alternative<NotLoaded>(state_.saved)) {
    co_return;
  }
  auto loaded = co_await runtime::run_blocking(blocking_, [this] { return store_.load(); });
  if (loaded) {
    state_.saved = std::move(*loaded);
  } else {
    state_.saved = NoSession{};
  }
}

asio::awaitable<std::optional<User>> Session::current_user() {
  auto held = co_await lock_.lock();
  co_await load_stored();
  if (const auto* saved = std::get_if<Saved>(&state_.saved)) {
    co_return saved->user;
  }
  co_return std::nullopt;
}

asio::awaitable<api::TokenResult> Session::access_token() {
  auto held = co_await lock_.lock();
  co_await load_stored();
  if (!std::holds_alternative<Saved>(state_.saved)) {
    co_return tl::unexpected(ApiError::signed_out);
  }
  if (state_.access && expires_later_than_margin(state_.access->expires_at, now_())) {
    co_return state_.access->token;
  }
  co_return co_await refresh_session();
}

asio::awaitable<api::TokenResult> Session::renew_refused_token(std::string refused) {
  auto held = co_await lock_.lock();
  // Example: two tasks are refused with token A. The first refreshes and sets B; the second then
  // gets the lock, sees that B differs from A and returns B without a request.
  if (state_.access && state_.access->token != refused) {
    co_return state_.access->token;
  }
  co_return co_await refresh_session();
}

asio::awaitable<api::TokenResult> Session::refresh_session() {
  co_await load_stored();
  const auto* stored = std::get_if<Saved>(&state_.saved);
  if (stored == nullptr) {
    co_return tl::unexpected(ApiError::signed_out);
  }
  const Saved previous = *stored;

  json::Json body = json::Json::object();
  body["refreshToken"] = previous.refresh_token;
  auto answer = co_await service_.send(
      service_.new_service_request(api::HttpMethod::post, "/auth/refresh", std::nullopt, body));
  if (!answer) {
    co_return tl::unexpected(ApiError::offline);
  }
  if (refresh_refused(answer->status)) {
    // The refresh token is dead: the stored session goes with it.
    co_await runtime::run_blocking(blocking_, [this] {
      store_.clear();
      return true;
    });
    state_.saved = NoSession{};
    state_.access.reset();
    co_return tl::unexpected(ApiError::signed_out);
  }
  // A body that was cut short is an error even with a 2xx status. The session stays as it was,
  // since this is no refusal.
  if (answer->status < 200 || answer->status > 299 || !answer->body_complete) {
    co_return tl::unexpected(ApiError::error);
  }
  auto session = parse_auth_session(answer->body);
  if (!session) {
    co_return tl::unexpected(ApiError::error);
  }

  // The service may leave out either part; the previous refresh token or user then carries over.
  Saved next{session->refresh_token.value_or(previous.refresh_token),
             session->user ? to_user(*session->user) : previous.user};
  // A failed write leaves the new session in memory only.
  co_await runtime::run_blocking(blocking_, [this, &next] { return store_.save(next); });
  // Moved only after run_blocking has finished, because the store call reads next by reference on
  // another thread.
  state_.saved = std::move(next);
  state_.access = AccessToken{session->access_token, expiry_instant(now_(), session->expires_in)};
  co_return std::move(session->access_token);
}

asio::awaitable<bool> Session::start_session(AuthSession answer) {
  if (!answer.refresh_token || !answer.user) {
    co_return false;
  }
  Saved next{std::move(*answer.refresh_token), to_user(*answer.user)};
  // Written under the lock: a refresh in flight must not store the previous
  // user after this one.
  auto held = co_await lock_.lock();
  co_await runtime::run_blocking(blocking_, [this, &next] { return store_.save(next); });
  // No suspension point lies between these two assignments and the lock is held, so no other
  // operation sees the new token beside the old user.
  state_.access =
      AccessToken{std::move(answer.access_token), expiry_instant(now_(), answer.expires_in)};
  state_.saved = std::move(next);
  co_return true;
}

asio::awaitable<void> Session::end_session() {
  // Cleared under the lock: a refresh in flight must not store its renewed
  // session after the sign-out.
  auto held = co_await lock_.lock();
  co_await runtime::run_blocking(blocking_, [this] {
    store_.clear();
    return true;
  });
  // NoSession rather than NotLoaded, so later operations do not go back to the store.
  state_.saved = NoSession{};
  state_.access.reset();
}

}  // namespace tobrin::session
