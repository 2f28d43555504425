/*
 * Joins the bundle id to the config base that XdgDirs resolves, passing on nullopt when no
 * absolute base exists; creates no folder.
 */
#include "core/ports/app_dirs.h"
#include "platform/linux/base/xdg_dirs.h"

namespace tobrin::ports {

// $XDG_CONFIG_HOME/<bundle id>, or ~/.config/<bundle id>.
std::optional<std::filesystem::path> settings_directory(std::string_view bundle_id) {
  const auto config = platform::XdgDirs(platform::process_environment()).config_home();
  if (!config) {
    return std::nullopt;
  }
  return *config / bundle_id;
}

}  // namespace tobrin::ports
