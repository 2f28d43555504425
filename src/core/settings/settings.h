// The per-user settings record that mirrors "settings.json".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::settings {

inline constexpr const char* default_shortcut = "CommandOrControl+Shift+L";

// A word added from this computer, kept so the panel can list it.
struct RecentWord {
  std::string id;
  std::string headword;
  std::string notebook_id;
  std::string user_id;
  std::uint64_t added_at = 0;  // milliseconds since the Unix epoch

  bool operator==(const RecentWord&) const = default;
};

struct Settings {
  std::string device_id;
  std::string shortcut = default_shortcut;
  bool start_on_login = true;
  std::optional<std::string> notebook_id;
  std::vector<RecentWord> recent;  // newest first

  bool operator==(const Settings&) const = default;
};

// A fresh record: the defaults with a new random device identifier.
Settings default_settings();

}  // namespace tobrin::settings
