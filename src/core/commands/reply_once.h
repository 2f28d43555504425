// A command's reply that reaches the page exactly once: a second result is
// dropped, and a reply dropped unanswered (a command that threw, a task
// cancelled at quit) answers "error", so the page's promise always settles.
#pragma once

#include "core/commands/command_surface.h"

namespace tobrin::commands {

// Copies share one answer. Safe to call from any thread; `reply` runs on the
// thread of the first result, or of the last copy's end when none came.
CommandReply reply_once(CommandReply reply);

}  // namespace tobrin::commands
