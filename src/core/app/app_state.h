// The application's shared state: created once by the setup step and reached
// by every command and handler until the process ends. Each mutable field has
// its own lock; a lock a failed thread left poisoned turns the command that
// meets it into the rejection "lock" (or "settings lock" for a change).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api/net_client.h"
#include "core/capture/capture.h"
#include "core/ports/session_store.h"
#include "core/session/session.h"
#include "core/settings/settings.h"
#include "core/util/guarded.h"

namespace tobrin::auth {
class CancelHandle;
}  // namespace tobrin::auth

namespace tobrin::app {

struct AppState {
  AppState(std::string base, api::NetClient& client, ports::SessionStore& store,
           session::Session& slot, std::filesystem::path path, settings::Settings settings)
      : api_base(std::move(base)),
        net_client(client),
        session_store(store),
        session_slot(slot),
        settings_path(std::move(path)),
        current_settings(std::move(settings)) {}

  const std::string api_base;  // API origin + "/api/v1"
  api::NetClient& net_client;
  ports::SessionStore& session_store;
  // The session behind its asynchronous lock; loaded from the store on first use.
  session::Session& session_slot;
  const std::filesystem::path settings_path;
  Guarded<settings::Settings> current_settings;
  Guarded<std::optional<capture::Capture>> capture_slot;
  // The last list /notebooks answered; empty at start, not kept across launches.
  Guarded<std::vector<nlohmann::ordered_json>> notebook_cache;
  Guarded<std::shared_ptr<auth::CancelHandle>> pending_connect;
};

}  // namespace tobrin::app
