/*
 * Passes each window event on the main thread to the function that carries its rule.
 */
#include "core/desktop/window_events.h"

#include "core/desktop/focus_rules.h"
#include "core/desktop/settings_window.h"
#include "core/util/thread_checker.h"

namespace tobrin::desktop {

void on_window_event(App& app, ports::WindowId window, ports::WindowEvent event) {
  TOBRIN_DCHECK_ON_THREAD(app.main_thread);
  switch (event) {
    case ports::WindowEvent::close_requested:
      // Only the settings window acts on a close request; for the other windows it has no effect
      // here.
      if (window == ports::WindowId::settings) {
        on_settings_close_requested(app);
      }
      break;
    case ports::WindowEvent::focus_lost:
      on_focus_lost(app, window);
      break;
    case ports::WindowEvent::focus_gained:
      break;
  }
}

}  // namespace tobrin::desktop
