// Where the focus goes when one of the windows lets it go.
#pragma once

#include "core/desktop/app.h"
#include "core/ports/window_shell.h"

namespace tobrin::desktop {

// Gives the focus back to the application active before ours, unless the
// settings window is visible.
void yield_focus(App& app);

// A window lost the focus: the card hides (its capture stays), the panel
// hides without giving the focus back; the settings window is left alone.
void on_focus_lost(App& app, ports::WindowId window);

}  // namespace tobrin::desktop
