// Which notebook new words go to, from the saved choice and the list.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tobrin::commands {

// The saved identifier when some notebook has it as a string "id"; else the
// first notebook with "isDefault" true, else the first one, when its "id" is
// a string. Absent for an empty list.
std::optional<std::string> choose_notebook(const std::optional<std::string>& saved,
                                           std::span<const nlohmann::ordered_json> notebooks);

// The list in a /notebooks answer: an object's "items" array, or the answer
// itself when it is an array; empty otherwise.
std::vector<nlohmann::ordered_json> notebooks_of(const nlohmann::ordered_json& answer);

}  // namespace tobrin::commands
