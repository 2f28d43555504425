// Start at login as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<app id>.desktop,
// that starts the running executable with no arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ports/login_item.h"

namespace tobrin::platform {

// The Exec value for `program`: quoted and escaped as the Desktop Entry
// specification requires of an argument and then of a string value.
std::string desktop_entry_exec(std::string_view program);

// `text` as a Desktop Entry string value: \\, \n, \t and \r escaped.
std::string desktop_entry_string(std::string_view text);

// The whole autostart entry for `program`, with the icon named `icon`.
std::string autostart_entry(std::string_view program, std::string_view icon);

// $XDG_CONFIG_HOME/autostart (absolute) or ~/.config/autostart.
std::optional<std::filesystem::path> autostart_directory();

// The absolute path of the running executable.
std::optional<std::filesystem::path> running_executable();

class XdgLoginItem final : public ports::LoginItem {
 public:
  // The entry is named after `app_id`, which also names its icon. A
  // development build never writes it (removing it still works).
  XdgLoginItem(std::optional<std::filesystem::path> directory,
               std::optional<std::filesystem::path> program, std::string app_id,
               bool development_build);

  tl::expected<void, std::string> set_login_item(bool enabled) override;
  tl::expected<bool, std::string> login_item_enabled() override;

 private:
  std::optional<std::filesystem::path> entry_path() const;

  std::optional<std::filesystem::path> directory_;
  std::optional<std::filesystem::path> program_;
  std::string app_id_;
  bool development_build_;
};

}  // namespace tobrin::platform
