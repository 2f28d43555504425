// The settings window: shown from the tray menu or a second launch, hidden
// (not closed) by its close button.
#pragma once

#include <chrono>
#include <string_view>

#include "core/desktop/app.h"

namespace tobrin::desktop {

// Regular mode, then show, restore and focus the settings window (nothing
// when it does not exist). Window failures are ignored. Main thread.
void show_settings_window(App& app);

// The single-instance guard's callback: a second launch brings the running
// copy's settings window forward. Its arguments are ignored.
void on_second_instance(App& app);

// The settings window's close button: the shell must refuse the close and
// call this, which hides the window and returns to accessory mode.
void on_settings_close_requested(App& app);

// The settings page is made when its window is first shown and let go once
// the window has been hidden this long, to give back what its web view holds.
inline constexpr std::chrono::milliseconds settings_page_kept_hidden = std::chrono::minutes(5);

// Whether the settings page has work under way that a new page would not
// know of: a connect waiting for the browser (the page shows the wait and
// is where its outcome is told).
bool settings_page_in_use(App& app);

// How much longer the settings page is kept, its window having been hidden
// for `hidden_for`: zero when it may be let go now. A visible window, one
// whose visibility cannot be read, or a page in use is kept a whole
// `kept_hidden` more. Main thread.
std::chrono::milliseconds settings_page_time_left(
    App& app, std::chrono::milliseconds hidden_for,
    std::chrono::milliseconds kept_hidden = settings_page_kept_hidden);

}  // namespace tobrin::desktop
