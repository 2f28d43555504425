// One call from a page as the bridge receives it: {"cmd": name, "args": {...}}.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tobrin::commands {

struct PageMessage {
  std::string command;
  nlohmann::ordered_json args;  // an object, its keys in the page's order
};

// nullopt unless the text is a JSON object with a string "cmd" and an object
// "args".
std::optional<PageMessage> read_page_message(std::string_view text);

}  // namespace tobrin::commands
