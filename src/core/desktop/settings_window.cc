#include "core/desktop/settings_window.h"

#include "core/util/thread_checker.h"

namespace tobrin::desktop {

using ports::settings_window;

void show_settings_window(App& app) {
  TOBRIN_DCHECK_ON_THREAD(app.main_thread);
  auto& windows = app.platform.windows;
  windows.set_regular_mode(true);
  if (!windows.has_window(settings_window)) {
    return;
  }
  (void)windows.show(settings_window);
  (void)windows.restore(settings_window);
  (void)windows.focus(settings_window);
}

void on_second_instance(App& app) {
  show_settings_window(app);
}

void on_settings_close_requested(App& app) {
  (void)app.platform.windows.hide(settings_window);
  app.platform.windows.set_regular_mode(false);
}

}  // namespace tobrin::desktop
