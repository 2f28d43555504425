#include "app/core_wiring.h"

namespace tobrin::app {

CoreHooks wire_core(LinuxDesktop& /*desktop*/) {
  CoreHooks hooks;
  // WIRING (commands issue): build AppState and the command surface over
  // desktop.shell(), desktop.events(), desktop.url_opener(),
  // desktop.login_item() and desktop.hotkeys(), then fill in:
  //   hooks.setup_step          = the setup step (it calls
  //                               desktop.create_panel_window() and
  //                               desktop.create_tray({toggle_panel, menu handler}))
  //   hooks.on_second_instance  = on_second_instance (show_settings_window)
  //   hooks.on_shortcut_event   = on_shortcut_event (capture thread per press)
  //   hooks.toggle_panel        = toggle_panel
  //   hooks.on_menu_item        = the menu handler ("open", "settings", "quit")
  //   hooks.on_window_event     = the window rules
  //   hooks.command_surface     = the CommandSurface with the grants
  // Until then `run` refuses to start: no part of the program is faked.
  return hooks;
}

}  // namespace tobrin::app
