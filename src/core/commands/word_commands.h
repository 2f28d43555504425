// Adding words, the recent list, and words typed into the panel.
#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

inline constexpr std::size_t memo_limit = 500;

// Posts the word to the notebook and answers its new id. Then, with a
// signed-in user, puts it first in the recent list under the settings lock,
// saving the file while still holding it; "recent:changed" only after a
// successful save. A poisoned lock or a failed save never fails the add.
asio::awaitable<CommandResult> add_word_command(desktop::App& app, std::string notebook_id,
                                                nlohmann::ordered_json word);

// The signed-in user's recent words, newest first; [] without a user.
asio::awaitable<CommandResult> recent_command(desktop::App& app);

// Opens the card for a word typed into the panel (via "typed"), against the
// tray icon when its place is known, and hides the panel without giving the
// focus back. "error" for blank text.
CommandResult panel_add_command(desktop::App& app, const std::string& text);

}  // namespace tobrin::commands
