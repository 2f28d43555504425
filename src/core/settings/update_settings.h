#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "core/settings/settings.h"
#include "core/util/guarded.h"

namespace tobrin::settings {

// Applies `change` to the in-memory record and saves the whole record while
// still holding the lock, so the file follows the order of the changes. The
// change stays in memory even when the save fails. Answers a copy of the
// record, the save's error text, or "settings lock" (nothing changed).
tl::expected<Settings, std::string> update_settings(Guarded<Settings>& current,
                                                    const std::filesystem::path& path,
                                                    const std::function<void(Settings&)>& change);

}  // namespace tobrin::settings
