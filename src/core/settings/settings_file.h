// Reading "settings.json" at start and writing it after every change.
#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <string>

#include "core/settings/settings.h"

namespace tobrin::settings {

inline constexpr const char* settings_file_name = "settings.json";

struct LoadedSettings {
  Settings settings;
  // True when the file could not be read (missing, unreadable, not UTF-8):
  // the caller saves the fresh record at once. An invalid document gives the
  // defaults with `created` false and stays untouched until the next save.
  bool created = false;
};

LoadedSettings load_settings(const std::filesystem::path& path);

// Writes the whole record through "settings.json.tmp" and a rename, creating
// missing folders. The error is the system's description of the failure.
tl::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                              const Settings& settings);

}  // namespace tobrin::settings
