// The per-user base folders of the XDG base directory rules, computed from
// environment values: $XDG_CONFIG_HOME, $XDG_CACHE_HOME and $XDG_RUNTIME_DIR
// when they hold an absolute path (relative ones are ignored, as the rules
// require), else the defaults under $HOME.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tobrin::platform {

// One environment variable's value; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The running process's environment.
Environment process_environment();

class XdgDirs {
 public:
  explicit XdgDirs(Environment environment) : environment_(std::move(environment)) {}

  // nullopt when neither the variable nor $HOME is an absolute path.
  std::optional<std::filesystem::path> config_home() const;  // ~/.config
  std::optional<std::filesystem::path> cache_home() const;   // ~/.cache
  // Without $XDG_RUNTIME_DIR the cache folder stands in, as GLib does.
  std::optional<std::filesystem::path> runtime_dir() const;
  // Where the session looks for entries to start at login.
  std::optional<std::filesystem::path> autostart_dir() const;

 private:
  std::optional<std::filesystem::path> absolute(std::string_view name) const;
  std::optional<std::filesystem::path> variable_or_home(std::string_view name,
                                                        std::string_view home_relative) const;

  Environment environment_;
};

}  // namespace tobrin::platform
