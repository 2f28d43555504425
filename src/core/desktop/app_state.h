// The application's shared state: created once by the setup step and reached
// by every command and handler until the process ends. Each mutable field has
// its own lock; a lock a failed thread left poisoned turns the command that
// meets it into the rejection "lock" (or "settings lock" for a change).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/capture.h"
#include "core/settings/settings.h"
#include "core/util/guarded.h"

namespace tobrin::auth {
class CancelHandle;
}  // namespace tobrin::auth

namespace tobrin::desktop {

struct AppState {
  AppState(std::filesystem::path path, settings::Settings settings)
      : settings_path(std::move(path)), current_settings(std::move(settings)) {}

  const std::filesystem::path settings_path;
  Guarded<settings::Settings> current_settings;
  Guarded<std::optional<capture::Capture>> capture_slot;
  // The last list /notebooks answered; empty at start, not kept across launches.
  Guarded<std::vector<nlohmann::ordered_json>> notebook_cache;
  Guarded<std::shared_ptr<auth::CancelHandle>> pending_connect;
};

}  // namespace tobrin::desktop
