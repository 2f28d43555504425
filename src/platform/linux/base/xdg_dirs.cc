/*
 * Resolves per-user base folders through a lookup function given at construction, so the rules do
 * not depend on the real environment. Every lookup passes through absolute(), which drops unusable
 * values before a fallback is tried. Nothing is cached or created on disk.
 */
#include "platform/linux/base/xdg_dirs.h"

#include <cstdlib>

namespace tobrin::platform {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // Read on the calling thread; the program sets no variables after start.
    const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe)
    if (value == nullptr) {
      return std::nullopt;
    }
    // Copied, so the result does not depend on the environment's own storage.
    return std::string(value);
  };
}

std::optional<std::filesystem::path> XdgDirs::absolute(std::string_view name) const {
  const std::optional<std::string> value = environment_(name);
  // The empty test must come before front(), which is undefined on an empty string.
  if (!value || value->empty() || value->front() != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> XdgDirs::variable_or_home(
    std::string_view name, std::string_view home_relative) const {
  if (auto path = absolute(name)) {
    return path;
  }
  // HOME must be absolute too: with XDG_CACHE_HOME "cache" and HOME "/home/u", cache_home() gives
  // "/home/u/.cache".
  if (auto home = absolute("HOME")) {
    return *home / home_relative;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> XdgDirs::config_home() const {
  return variable_or_home("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> XdgDirs::cache_home() const {
  return variable_or_home("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> XdgDirs::runtime_dir() const {
  if (auto path = absolute("XDG_RUNTIME_DIR")) {
    return path;
  }
  return cache_home();
}

std::optional<std::filesystem::path> XdgDirs::autostart_dir() const {
  if (auto config = config_home()) {
    return *config / "autostart";
  }
  return std::nullopt;
}

}  // namespace tobrin::platform
