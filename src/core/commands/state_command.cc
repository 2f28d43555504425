/*
 * Awaits the user and the notebook list first, then reads settings and capture without suspending
 * again and builds the JSON. The list, whether fetched or cached, must be settled before the
 * assembly because the chosen notebook is picked from it. Settings and capture are read one after
 * the other, not under a common lock.
 */
#include "core/commands/state_command.h"

#include <utility>
#include <vector>

#include "core/commands/choose_notebook.h"
#include "core/commands/json_records.h"
#include "core/desktop/press_steps.h"
#include "core/session/records.h"
#include "core/util/rejection.h"

namespace tobrin::commands {

asio::awaitable<CommandResult> state_command(desktop::App& app) {
  auto user = co_await app.session.current_user();
  std::vector<nlohmann::ordered_json> notebooks;
  if (user) {
    auto answer =
        co_await app.api.send_api_request(api::HttpMethod::get, "/notebooks", std::nullopt, false);
    if (answer) {
      notebooks = notebooks_of(*answer);
      // Locked only after the request has answered, so the lock is not held across that wait. The
      // stored list is what a later failed request falls back on.
      auto cache = app.state.notebook_cache.lock();
      if (!cache) {
        co_return rejected(Rejection::lock);
      }
      **cache = notebooks;
    } else if (answer.error() == api::ApiError::signed_out) {
      // Dropping the user while the list is still empty keeps cached notebooks out of a signed-out
      // snapshot.
      user.reset();
      if (!(co_await app.session.current_user())) {
        app.platform.events.emit("session:changed");
      }
    } else {
      auto cached = app.state.notebook_cache.snapshot();
      if (!cached) {
        co_return rejected(Rejection::lock);
      }
      notebooks = std::move(*cached);
    }
  }

  auto settings = app.state.current_settings.snapshot();
  if (!settings) {
    co_return rejected(Rejection::lock);
  }
  auto capture = app.state.capture_slot.snapshot();
  if (!capture) {
    co_return rejected(Rejection::lock);
  }
  const auto permission = app.platform.workspace.accessibility_permission();

  nlohmann::ordered_json snapshot = nlohmann::ordered_json::object();
  snapshot["connected"] = user.has_value();
  snapshot["user"] = user ? session::user_to_json(*user) : nlohmann::ordered_json(nullptr);
  snapshot["notebooks"] = nlohmann::ordered_json(notebooks);
  const auto chosen = choose_notebook(settings->notebook_id, notebooks);
  snapshot["notebookId"] = chosen ? nlohmann::ordered_json(*chosen) : nullptr;
  snapshot["capture"] = capture_json(*capture);
  snapshot["shortcut"] = settings->shortcut;
  snapshot["permission"] = capture::permission_text(permission);
  snapshot["version"] = app.config.version;
  // The outer optional tells whether the slot could be read, the inner one whether it holds a
  // capture; only a held capture counts as answered.
  if (*capture) {
    desktop::note_press_step(app, desktop::PressStep::capture_answered);
  }
  co_return snapshot;
}

}  // namespace tobrin::commands
