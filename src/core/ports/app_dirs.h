// Where the program keeps its per-user files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tobrin::ports {

// The per-user folder named after the bundle identifier that holds
// "settings.json", or nullopt when the user's folders cannot be determined.
std::optional<std::filesystem::path> settings_directory(std::string_view bundle_id);

}  // namespace tobrin::ports
