// How each window lives, apart from what it shows: when it is made, when its
// page is let go, whether the taskbar lists it, and whether it opens in
// answer to a key press. The window shell is handed these and knows no window by
// name.
#pragma once

#include "core/ports/window_shell.h"

namespace tobrin::desktop {

// Whether the taskbar and the window switcher list the window.
enum class TaskbarPresence {
  never,            // the tray icon alone stands for the program
  in_regular_mode,  // while the application is in regular mode
};

struct WindowRules {
  // Made with the window shell; otherwise by the setup step, after the tray
  // icon it drops down from.
  bool made_at_start = true;
  // Its page loads when the window is first wanted, not with the others and
  // not before the main loop runs.
  bool page_on_demand = false;
  // Once hidden, the window and its page are let go when the App's time for
  // them runs out (settings_page_time_left), and made anew when next wanted.
  bool dropped_when_hidden = false;
  TaskbarPresence taskbar = TaskbarPresence::never;
  // Opens in answer to the shortcut press that asked for it and takes the
  // focus from the active application; each shell carries that out its own
  // way (crediting the press, activating the application).
  bool opens_for_key_press = false;
};

WindowRules window_rules(ports::WindowId window);

}  // namespace tobrin::desktop
