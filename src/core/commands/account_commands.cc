/*
 * Connects the account commands to the auth flows: gathers the App's parts, runs the flow and
 * turns its outcome into a JSON value or an error. connect_command and cancel_connect_command pass
 * the same pending_connect, through which the one can end the other's wait. The coroutines keep
 * app by reference across their suspension, so it must outlive them.
 */
#include "core/commands/account_commands.h"

#include "core/auth/connect.h"
#include "core/auth/disconnect.h"
#include "core/session/records.h"

namespace tobrin::commands {

asio::awaitable<CommandResult> connect_command(desktop::App& app) {
  auth::CallbackLimits limits;
  // Only the wait comes from the configuration; the other limits keep their defaults.
  limits.wait = app.config.connect_limit;
  // Named first: a braced temporary handed straight to a coroutine inside
  // co_await is destroyed twice by g++ 12.
  auth::ConnectParts parts{.service = app.service,
                           .session = app.session,
                           .settings = app.state.current_settings,
                           .pending_connect = app.state.pending_connect,
                           .url_opener = app.platform.urls,
                           .events = app.platform.events,
                           .app_origin = app.config.app_origin,
                           .version = app.config.version,
                           .limits = limits};
  auto user = co_await auth::connect(std::move(parts));
  if (!user) {
    co_return tl::unexpected(user.error());
  }
  co_return session::user_to_json(*user);
}

CommandResult cancel_connect_command(desktop::App& app) {
  if (auto cancelled = auth::cancel_connect(app.state.pending_connect); !cancelled) {
    return tl::unexpected(cancelled.error());
  }
  // Becomes a JSON null held as a value, so the caller sees success without data, not an error.
  return nullptr;
}

asio::awaitable<CommandResult> disconnect_command(desktop::App& app) {
  // Named before the co_await for the same reason as the parts in connect_command; folding it into
  // the call would bring back the double destruction.
  auth::DisconnectParts parts{.service = app.service,
                              .session = app.session,
                              .settings = app.state.current_settings,
                              .settings_path = app.state.settings_path,
                              .notebook_cache = app.state.notebook_cache,
                              .events = app.platform.events,
                              .blocking = app.runtime.blocking_executor()};
  auto done = co_await auth::disconnect(std::move(parts));
  if (!done) {
    co_return tl::unexpected(done.error());
  }
  co_return nullptr;
}

}  // namespace tobrin::commands
