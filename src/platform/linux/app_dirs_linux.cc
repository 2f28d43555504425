#include <cstdlib>

#include "core/ports/app_dirs.h"

namespace tobrin::ports {

// $XDG_CONFIG_HOME/<bundle id>, falling back to ~/.config as the XDG base
// directory rules say; a relative XDG_CONFIG_HOME is ignored, as they require.
std::optional<std::filesystem::path> settings_directory(std::string_view bundle_id) {
  std::filesystem::path base;
  // Read once on the main thread during start-up.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe)
  if (config_home != nullptr && config_home[0] == '/') {
    base = config_home;
  } else {
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    if (home == nullptr || home[0] != '/') {
      return std::nullopt;
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / bundle_id;
}

}  // namespace tobrin::ports
