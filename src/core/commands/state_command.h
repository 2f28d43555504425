// The `state` command: the snapshot every page reads before it draws.
#pragma once

#include <asio/awaitable.hpp>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

// {"connected","user","notebooks","notebookId","capture","shortcut",
//  "permission","version"}. The notebooks request's failures never fail the
// call: signed_out gives a signed-out snapshot, anything else the cached
// list. Only a poisoned lock rejects ("lock").
//
// "session:changed" is sent only when the refused request actually ended
// the stored session (the session layer holds no user afterwards). When the
// service refuses the token although the stored session survived a
// renewal, the snapshot still says signed out but no event is sent: pages
// answer the event with another `state`, which would refuse again, without
// end.
asio::awaitable<CommandResult> state_command(desktop::App& app);

}  // namespace tobrin::commands
