/*
 * Carries a browser sign-in from the one-time secrets to a started session. The listener is opened
 * before the browser, because its port is part of the address the browser is sent to. While
 * connect waits for the callback, cancel_connect or a newer connect can reach it through the
 * handle in the shared pending slot. The code that comes back is then traded for a session. No
 * lock taken here is held across a co_await.
 */
#include "core/auth/connect.h"

#include <asio/this_coro.hpp>

#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "core/api/api_error.h"
#include "core/auth/connect_address.h"
#include "core/auth/pkce.h"
#include "core/auth/token_request.h"
#include "core/util/rejection.h"

namespace tobrin::auth {
namespace {

using api::ApiError;

tl::unexpected<std::string> reject(ApiError kind) {
  return tl::unexpected(std::string(api::error_kind_text(kind)));
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace

asio::awaitable<ConnectResult> connect(ConnectParts parts) {
  std::optional<PkceValues> secrets;
  try {
    secrets = make_pkce_values();
  } catch (const std::exception&) {
    co_return reject(ApiError::error);
  }

  asio::ip::tcp::acceptor listener(co_await asio::this_coro::executor);
  const auto port = open_callback_listener(listener);
  if (!port) {
    co_return reject(ApiError::error);
  }
  const std::string redirect_uri = redirect_uri_for(*port);
  const std::string address =
      connect_page_address(parts.app_origin, redirect_uri, secrets->state, secrets->challenge);

  // Only the newest connect waits: a newer one ends the older one's wait.
  auto handle = std::make_shared<CancelHandle>();
  {
    // Swapping and firing under one lock puts connects that start together in a clear order: the
    // later one always finds the earlier one's handle. A fire that comes before the wait begins
    // still ends it.
    auto pending = parts.pending_connect.lock();
    if (!pending) {
      co_return rejected(Rejection::lock);
    }
    if (auto older = std::exchange(**pending, handle)) {
      older->fire();
    }
  }

  if (!parts.url_opener.open_url(address)) {
    co_return reject(ApiError::error);
  }

  std::optional<CallbackOutcome> outcome;
  try {
    outcome = co_await wait_for_callback(listener, secrets->state, *handle, parts.limits);
  } catch (const std::exception&) {
    // Left empty: rejected as "error" once pending_connect is tidied.
  }
  {
    auto pending = parts.pending_connect.lock();
    if (!pending) {
      co_return rejected(Rejection::lock);
    }
    // A newer connect may have put its own handle here meanwhile; clearing that one would leave it
    // out of cancel_connect's reach.
    if (**pending == handle) {
      (**pending).reset();
    }
  }
  asio::error_code ignored;
  // The wait is over, so the port is given up before the exchange with the service.
  listener.close(ignored);

  if (!outcome) {
    co_return reject(ApiError::error);
  }
  // A refusal in the browser and a cancel in the application look the same to the caller.
  if (std::holds_alternative<Cancelled>(*outcome) || std::holds_alternative<Refused>(*outcome)) {
    co_return rejected(Rejection::cancelled);
  }
  if (std::holds_alternative<TimedOut>(*outcome)) {
    co_return rejected(Rejection::timeout);
  }
  const std::string code = std::get<CodeReceived>(std::move(*outcome)).code;

  std::string device_id;
  {
    auto settings = parts.settings.lock();
    if (!settings) {
      co_return rejected(Rejection::lock);
    }
    // Copied out so that the settings lock is free again before the request is sent.
    device_id = (*settings)->device_id;
  }

  // The verifier belongs to the challenge in the page address but was not itself part of that
  // address. `redirect_uri` is the same string that the address was built with.
  const json::Json body = token_request_body({.code = code,
                                              .verifier = secrets->verifier,
                                              .redirect_uri = redirect_uri,
                                              .app_version = parts.version,
                                              .device_id = device_id,
                                              .device_name = device_name()});
  auto answer = co_await parts.service.send(parts.service.new_service_request(
      api::HttpMethod::post, "/auth/desktop/token", std::nullopt, body));
  // Only a transport failure reads as offline; a status outside 200 to 299 or a body cut short is
  // an "error".
  if (!answer) {
    co_return reject(ApiError::offline);
  }
  if (!is_success(answer->status) || !answer->body_complete) {
    co_return reject(ApiError::error);
  }
  auto session = session::parse_auth_session(answer->body);
  if (!session || !session->refresh_token || !session->user) {
    co_return reject(ApiError::error);
  }
  // Taken before the session is moved away in the next step.
  session::User user = session::to_user(*session->user);
  if (!co_await parts.session.start_session(std::move(*session))) {
    co_return reject(ApiError::error);
  }

  // Emitted only after start_session has succeeded; the failures above return without the event.
  parts.events.emit("session:changed");
  co_return user;
}

// Succeeds also when nothing is pending. Emptying the slot makes a second call find nothing to
// fire. Once connect has its callback it has removed its handle, so a cancel during the token
// exchange has no effect.
tl::expected<void, std::string> cancel_connect(PendingConnect& pending_connect) {
  std::shared_ptr<CancelHandle> handle;
  {
    auto pending = pending_connect.lock();
    if (!pending) {
      return rejected(Rejection::lock);
    }
    handle = std::exchange(**pending, nullptr);
    if (handle) {
      handle->fire();
    }
  }
  return {};
}

}  // namespace tobrin::auth
