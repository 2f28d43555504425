// The browser connect: an authorization-code exchange with a PKCE (S256)
// challenge, the browser sent back to a one-time loopback listener.
#pragma once

#include <asio/awaitable.hpp>
#include <tl/expected.hpp>

#include <memory>
#include <string>

#include "core/api/service_client.h"
#include "core/auth/callback_listener.h"
#include "core/auth/cancel_handle.h"
#include "core/ports/event_sink.h"
#include "core/ports/url_opener.h"
#include "core/session/records.h"
#include "core/session/session.h"
#include "core/settings/settings.h"
#include "core/util/guarded.h"

namespace tobrin::auth {

using PendingConnect = Guarded<std::shared_ptr<CancelHandle>>;

// What connect works with. Everything referred to must outlive the task.
struct ConnectParts {
  api::ServiceClient& service;
  session::Session& session;
  Guarded<settings::Settings>& settings;  // for "deviceId"
  PendingConnect& pending_connect;
  ports::UrlOpener& url_opener;
  ports::EventSink& events;
  std::string app_origin;  // scheme and host of the web app, no trailing slash
  std::string version;     // the application's version, e.g. "0.1.1"
  CallbackLimits limits{};
};

using ConnectResult = tl::expected<session::User, std::string>;

// Opens the connect page in the browser, waits for the browser to come back
// with a code, trades it for a session, starts the session and sends
// "session:changed". Rejects with "cancelled" (cancel_connect, a newer
// connect, or a refusal in the browser), "timeout", "offline", "error" or
// "lock". A coroutine for the task runtime.
asio::awaitable<ConnectResult> connect(ConnectParts parts);

// Ends the waiting connect, if any: takes its handle out of pending_connect
// and fires it. Rejects with "lock" when pending_connect is poisoned.
tl::expected<void, std::string> cancel_connect(PendingConnect& pending_connect);

}  // namespace tobrin::auth
