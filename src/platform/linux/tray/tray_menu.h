// The tray menu: "Open Tobrin", "Settings…", a separator, "Quit Tobrin".
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {

// Called with the chosen item's identifier: "open", "settings" or "quit".
using MenuHandler = std::function<void(std::string_view item)>;

// A new menu whose items call `handler` (which must outlive it).
ObjectPtr<GtkMenu> build_tray_menu(const MenuHandler* handler);

}  // namespace tobrin::platform
