#include "core/commands/app_commands.h"

#include <exception>
#include <string>
#include <utility>

#include "core/commands/command_table.h"
#include "core/commands/reply_once.h"
#include "core/ports/window_shell.h"
#include "core/util/rejection.h"

namespace tobrin::commands {

void AppCommands::invoke(std::string_view label, std::string_view name,
                         const nlohmann::ordered_json& args, CommandReply reply) {
  const CommandReply once = reply_once(std::move(reply));
  const CommandRow* command = find_command(name);
  if (command == nullptr) {
    once(tl::unexpected("unknown command " + std::string(name)));
    return;
  }
  // The label comes from the page's web view: one naming no window is refused.
  const auto window = ports::window_from_label(label);
  if (!window || (command->callers & caller_of(*window)) == 0) {
    once(tl::unexpected("command " + std::string(name) + " not allowed for window " +
                        std::string(label)));
    return;
  }
  // Arguments are one object; anything else would read as "all absent" and
  // run the commands whose arguments may be left out.
  if (!args.is_object()) {
    once(tl::unexpected(std::string("arguments must be an object")));
    return;
  }
  try {
    command->run(app_, args, once);
  } catch (const std::exception&) {
    once(rejected(Rejection::error));
  }
}

}  // namespace tobrin::commands
