// The command surface of the running app: the command table
// (command_table.h) over one App, each reply sent exactly once.
//
// Wiring: the shell's page bridge calls invoke(label, name, args, reply) for
// every page call, with the calling web view's window label. Commands that
// run in the call reply before invoke returns (on the calling thread, the
// main thread in the shell); the asynchronous ones (state, lookup, add_word,
// recent) run as coroutines on the App's task runtime and reply from its io
// thread, so the bridge must hand the reply to the main thread before it
// touches WebKit.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

class AppCommands final : public CommandSurface {
 public:
  explicit AppCommands(desktop::App& app) : app_(app) {}

  void invoke(std::string_view label, std::string_view name, const nlohmann::ordered_json& args,
              CommandReply reply) override;

 private:
  desktop::App& app_;
};

}  // namespace tobrin::commands
