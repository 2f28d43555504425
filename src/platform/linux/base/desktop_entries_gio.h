// The installed desktop entries as GIO reads them (XDG_DATA_HOME and
// XDG_DATA_DIRS, the user's own entries first), for naming applications.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/rules/desktop_entry_match.h"

namespace tobrin::platform {

std::vector<platform::EntrySummary> installed_desktop_entries();

// The entry's Name in the user's language; nullopt when there is no such
// entry or it has no name.
std::optional<std::string> desktop_entry_name(const std::string& id);

}  // namespace tobrin::platform
