// The tray icon's panel: opening under the icon, hiding, fitting its height.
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

// The window side of fit_panel for a height already clamped: remember it for
// the next opening, resize the panel and keep it against its icon. "lock"
// when the panel record is poisoned; the message of a failed window
// operation; no panel window is no failure.
tl::expected<void, std::string> fit_panel_window(App& app, double height);

}  // namespace tobrin::desktop
