/*
 * Settles the focus when a window lets it go: yield_focus hides the whole application unless
 * settings is showing, and on_focus_lost hides the popup or panel that lost it.
 */
#include "core/desktop/focus_rules.h"

#include "core/desktop/panel_window.h"

namespace tobrin::desktop {

using ports::WindowId;

void yield_focus(App& app) {
  auto& windows = app.platform.windows;
  if (windows.has_window(WindowId::settings)) {
    auto visible = windows.is_visible(WindowId::settings);
    // A failed query counts as not visible, so the application is hidden then too.
    if (visible && *visible) {
      return;
    }
  }
  windows.hide_application();
}

void on_focus_lost(App& app, WindowId window) {
  switch (window) {
    case WindowId::popup:
      (void)app.platform.windows.hide(WindowId::popup);
      break;
    case WindowId::panel:
      hide_panel_window(app, false);
      break;
    case WindowId::settings:
      break;
  }
}

}  // namespace tobrin::desktop
