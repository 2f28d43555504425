// Which window may call which command.
#pragma once

#include <string_view>

namespace tobrin::commands {

// True when the window `label` ("popup", "panel", "settings") is granted the
// command `name`; false for unknown names and labels.
bool is_granted(std::string_view label, std::string_view name);

}  // namespace tobrin::commands
