/*
 * Maps a chosen menu identifier to its action; quitting asks the window shell to exit with code 0.
 */
#include "core/desktop/tray_menu.h"

#include "core/desktop/settings_window.h"
#include "core/desktop/web_app.h"

namespace tobrin::desktop {

void on_menu_event(App& app, std::string_view id) {
  if (id == "open") {
    open_web_app(app, std::nullopt);
  } else if (id == "settings") {
    show_settings_window(app);
  } else if (id == "quit") {
    app.platform.windows.request_exit(0);
  }
}

}  // namespace tobrin::desktop
