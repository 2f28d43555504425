// Where the focus goes when one of the windows lets it go.
#pragma once

#include <string_view>

#include "core/desktop/app.h"

namespace tobrin::desktop {

// Gives the focus back to the application active before ours, unless the
// settings window is visible.
void yield_focus(App& app);

// A window lost the focus: the card hides (its capture stays), the panel
// hides without giving the focus back; the settings window is left alone.
void on_focus_lost(App& app, std::string_view label);

}  // namespace tobrin::desktop
