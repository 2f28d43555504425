// The commands that read and change the settings and report on the app.
// None touches the network; the shortcut's answer where the desktop gives it.
#pragma once

#include <string>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

// {"shortcut","startOnLogin","developmentBuild","shortcutSetup"}; "lock"
// when poisoned. shortcutSetup: {"mechanism","instructions","needsAgreement",
// "agreed","status","desktopName"}, how the desktop carries the shortcut
// (the ShortcutMechanism's own name), whether the keys reach the program
// ("held", "waiting", "not_held", "unknown") and the desktop's name or null.
CommandResult get_settings_command(desktop::App& app);

// The user's answer where the desktop's own shortcut entry waits for one:
// write it for the saved combination, or remove it. Answers, once the
// desktop has, the new shortcutSetup and sends "settings:changed"; "error"
// when the desktop's settings refused or nothing waits for an answer.
Deferred answer_desktop_shortcut_command(desktop::App& app, bool agreed);

// Registers the new combination before releasing the old one, then saves
// it and sends "settings:changed"; answers when the desktop has answered,
// which may be after its own dialog. The same string again answers at once.
// "taken" keeps the old combination registered and saved.
Deferred set_shortcut_command(desktop::App& app, const std::string& shortcut);

// Saves the choice, then makes the login item follow it (failures ignored).
CommandResult set_start_on_login_command(desktop::App& app, bool on);

// Saves the notebook (not checked against the list) and sends
// "settings:changed".
CommandResult set_notebook_command(desktop::App& app, const std::string& notebook_id);

// {"version","apiOrigin","appOrigin","autostartEnabled"}.
CommandResult app_info_command(desktop::App& app);

// The permission after asking for it when `request` and it is missing:
// "granted", "missing", or "not_needed" where no permission gate exists.
CommandResult accessibility_command(desktop::App& app, bool request);

// Asks for the permission, then opens the system page where it is granted.
// Where the system has no such page (Linux: no permission is needed) there
// is nothing to open and the answer is null.
CommandResult open_accessibility_settings_command(desktop::App& app);

}  // namespace tobrin::commands
