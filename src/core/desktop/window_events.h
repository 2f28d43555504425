// What follows the desktop's report of a window event.
#pragma once

#include "core/desktop/app.h"
#include "core/ports/window_shell.h"

namespace tobrin::desktop {

// The settings window's close request hides it (the shell always refuses
// the close itself); a lost focus goes to on_focus_lost; a gained focus
// needs nothing.
void on_window_event(App& app, ports::WindowId window, ports::WindowEvent event);

}  // namespace tobrin::desktop
