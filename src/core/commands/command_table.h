// The commands the pages may call, one row each: the name, the windows that
// may call it, how its arguments are read and what runs. Adding a command is
// one row here and one function.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"
#include "core/ports/window_shell.h"

namespace tobrin::commands {

// The windows, as a set of bits.
enum Caller : std::uint8_t {
  popup_caller = 1U << 0U,
  panel_caller = 1U << 1U,
  settings_caller = 1U << 2U,
};

// The caller bit of a window.
std::uint8_t caller_of(ports::WindowId window);

// One argument as its reader takes it: the key, the JSON type ("string",
// "boolean", "number", or "any" for any present value) and whether it may be
// absent or null.
struct ArgumentSpec {
  std::string_view key;
  std::string_view type;
  bool nullable = false;
};

struct CommandRow {
  std::string_view name;
  std::uint8_t callers = 0;
  // Described by the readers that `run` uses, so the two cannot differ.
  std::vector<ArgumentSpec> arguments;
  // Reads the arguments (refusing with the first bad one) and runs the
  // command; replies once, now or later from the runtime's thread.
  std::function<void(desktop::App& app, const nlohmann::ordered_json& args, CommandReply reply)>
      run;
};

std::span<const CommandRow> command_table();

// The row of `name`, or null for a name no page may call.
const CommandRow* find_command(std::string_view name);

// True when `window` may call the command `name`.
bool is_granted(ports::WindowId window, std::string_view name);

// The window labels in `callers`, in the order popup, panel, settings.
std::vector<std::string_view> caller_labels(std::uint8_t callers);

}  // namespace tobrin::commands
