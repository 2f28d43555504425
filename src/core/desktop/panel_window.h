// The tray icon's panel, the tray menu, and the focus rule the card shares.
#pragma once

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/app.h"
#include "core/ports/tray_event.h"

namespace tobrin::desktop {

// Every tray icon event. Only a left press acts: it hides a visible panel
// (giving the focus back), ignores a press within 300 ms of the panel hiding
// itself, and otherwise places the panel under the icon, shows and focuses it
// and sends "panel:open". Main thread.
void toggle_panel(App& app, const ports::TrayEvent& event);

// Hides the panel and records when; with `return_focus`, then yield_focus.
void hide_panel_window(App& app, bool return_focus);

// Gives the focus back to the application active before ours, unless the
// settings window is visible.
void yield_focus(App& app);

// The web app's start page, or a word's page, in the default browser.
// Failures are dropped. `word_id` must already be checked by the caller.
void open_web_app(App& app, const std::optional<std::string>& word_id);

// The window side of fit_panel for a height already clamped: remember it for
// the next opening, resize the panel and keep it against its icon. "lock"
// when the panel record is poisoned; the message of a failed window
// operation; no panel window is no failure.
tl::expected<void, std::string> fit_panel_window(App& app, double height);

// The tray menu: "open", "settings", "quit"; other identifiers are ignored.
void on_menu_event(App& app, std::string_view id);

}  // namespace tobrin::desktop
