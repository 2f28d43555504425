// The commands the pages call, as the shell's bridge sees them.
#pragma once

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace tobrin::commands {

// The command's JSON result, or its rejection: one plain string such as
// "offline", "taken" or "lock", passed to the page unchanged.
using CommandResult = tl::expected<nlohmann::ordered_json, std::string>;
using CommandReply = std::function<void(CommandResult)>;

// A command answered later by something else than the task runtime (the
// desktop answering a shortcut registration, on the main thread): started
// with the reply, which it calls once, at once or later.
struct Deferred {
  std::function<void(CommandReply)> start;
};

class CommandSurface {
 public:
  virtual ~CommandSurface() = default;
  // Runs command `name` with `args` (a JSON object) for the window `label`.
  // A name that is unknown or not granted to that window, a missing argument
  // or one of the wrong JSON type is refused before anything runs. `reply`
  // is called exactly once: before invoke() returns for the commands that
  // run in the call, later and on another thread for the asynchronous ones.
  virtual void invoke(std::string_view label, std::string_view name,
                      const nlohmann::ordered_json& args, CommandReply reply) = 0;
};

}  // namespace tobrin::commands
