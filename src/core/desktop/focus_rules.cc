#include "core/desktop/focus_rules.h"

#include "core/desktop/panel_window.h"

namespace tobrin::desktop {

using ports::panel_window;
using ports::popup_window;
using ports::settings_window;

void yield_focus(App& app) {
  auto& windows = app.platform.windows;
  if (windows.has_window(settings_window)) {
    auto visible = windows.is_visible(settings_window);
    if (visible && *visible) {
      return;
    }
  }
  windows.hide_application();
}

void on_focus_lost(App& app, std::string_view label) {
  if (label == popup_window) {
    (void)app.platform.windows.hide(popup_window);
  } else if (label == panel_window) {
    hide_panel_window(app, false);
  }
}

}  // namespace tobrin::desktop
