// The message a page posts to call a command: the text of
// {"cmd": NAME, "args": {...}} as the bridge script writes it.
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

// The call, or nullopt when `text` is not JSON (lone surrogates included),
// nests deeper than the service's answers ever do, or lacks a string "cmd"
// or an object "args". Other members are ignored.
std::optional<PageMessage> read_page_message(std::string_view text);

}  // namespace tobrin::commands
