// The commands with which the pages move, size and hide their own windows,
// open other places and end the application. All run in the call.
#pragma once

#include <optional>
#include <string>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

// Hides the card (its capture is kept) and the panel (no focus return),
// then shows the settings window.
CommandResult open_settings_command(desktop::App& app);

// Checks the identifier, hides the panel (no focus return), opens the web
// app's start page or the word's page. A failed open is dropped.
CommandResult open_web_command(desktop::App& app, const std::optional<std::string>& word_id);

// Empties the capture slot ("lock", nothing hidden, when poisoned), hides
// the card and gives the focus back unless the settings window is visible.
CommandResult hide_popup_command(desktop::App& app);

// 360 × the height clamped to 120..620, kept against the card's anchor.
CommandResult fit_popup_command(desktop::App& app, double height);

// hide_panel_window with focus return.
CommandResult hide_panel_command(desktop::App& app);

// 340 × the height clamped to 160..640, remembered for the next opening.
CommandResult fit_panel_command(desktop::App& app, double height);

// Asks the application to end with status 0.
CommandResult quit_command(desktop::App& app);

}  // namespace tobrin::commands
