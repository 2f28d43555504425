#pragma once

#include <string_view>

namespace tobrin::commands {

// Notebook and word identifiers: exactly 26 characters of 0-9 and A-Z.
bool is_record_id(std::string_view text);

}  // namespace tobrin::commands
