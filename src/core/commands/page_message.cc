/*
 * Checks a page's raw text and takes the command name and arguments out of it; the nesting test
 * comes first, so text that is too deep is refused before a tree is built from it.
 */
#include "core/commands/page_message.h"

#include "core/json/bounded_parse.h"

namespace tobrin::commands {

std::optional<PageMessage> read_page_message(std::string_view text) {
  if (!json::nesting_within(text)) {
    return std::nullopt;
  }
  // With exceptions turned off, a syntax error gives a discarded value, which is not an object and
  // so fails the next test.
  nlohmann::ordered_json request = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!request.is_object()) {
    return std::nullopt;
  }
  const auto command = request.find("cmd");
  const auto args = request.find("args");
  if (command == request.end() || !command->is_string() || args == request.end() ||
      !args->is_object()) {
    return std::nullopt;
  }
  return PageMessage{command->get<std::string>(), std::move(*args)};
}

}  // namespace tobrin::commands
