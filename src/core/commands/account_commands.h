// The account commands over the connect flow: connect, cancel_connect and
// disconnect, wired to the App's parts.
#pragma once

#include <asio/awaitable.hpp>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

// The browser connect; answers the signed-in user {"id","email",
// "displayName"}. Waits at most `app.config.connect_limit` for the browser.
asio::awaitable<CommandResult> connect_command(desktop::App& app);

// Ends a waiting connect; null, or "lock".
CommandResult cancel_connect_command(desktop::App& app);

// Signs out; null, or the failure text of the settings or cache update.
asio::awaitable<CommandResult> disconnect_command(desktop::App& app);

}  // namespace tobrin::commands
