// The settings window: shown from the tray menu or a second launch, hidden
// (not closed) by its close button.
#pragma once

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

}  // namespace tobrin::desktop
