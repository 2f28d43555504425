// The tray icon's menu.
#pragma once

#include <string_view>

#include "core/desktop/app.h"

namespace tobrin::desktop {

// The tray menu: "open", "settings", "quit"; other identifiers are ignored.
void on_menu_event(App& app, std::string_view id);

}  // namespace tobrin::desktop
