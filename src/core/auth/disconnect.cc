/*
 * Signs the user out in a fixed order: notify the service, end the session, clean the settings,
 * empty the notebook cache, announce the change. The service call is best effort, while a failed
 * save or cache lock ends the coroutine early with its rejection.
 */
#include "core/auth/disconnect.h"

#include <optional>
#include <utility>

#include "core/runtime/task_runtime.h"
#include "core/settings/update_settings.h"
#include "core/util/rejection.h"

namespace tobrin::auth {

asio::awaitable<tl::expected<void, std::string>> disconnect(DisconnectParts parts) {
  // Read before end_session, because the settings step below needs the id to pick out this user's
  // recent words. Without a user, only the notebook choice is reset.
  const std::optional<session::User> user = co_await parts.session.current_user();

  // The service hears of it only when a token can be had; its answer, or its
  // silence, changes nothing.
  if (const auto token = co_await parts.session.access_token()) {
    co_await parts.service.send(parts.service.new_service_request(
        api::HttpMethod::post, "/auth/logout", *token, std::nullopt));
  }

  co_await parts.session.end_session();

  // Capturing by reference works because this coroutine stays suspended, its frame alive, until
  // the blocking work finishes.
  auto saved = co_await runtime::run_blocking(parts.blocking, [&parts, &user] {
    return settings::update_settings(
        parts.settings, parts.settings_path, [&user](settings::Settings& current) {
          current.notebook_id.reset();
          if (user) {
            std::erase_if(current.recent, [&user](const settings::RecentWord& word) {
              return word.user_id == user->id;
            });
          }
        });
  });
  if (!saved) {
    co_return tl::unexpected(std::move(saved.error()));
  }

  {
    auto cache = parts.notebook_cache.lock();
    if (!cache) {
      co_return rejected(Rejection::lock);
    }
    (*cache)->clear();
  }

  parts.events.emit("session:changed");
  co_return tl::expected<void, std::string>{};
}

}  // namespace tobrin::auth
