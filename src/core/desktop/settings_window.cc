/*
 * Shows and hides the settings window, moving the application into regular mode and back with it,
 * and computes how long a hidden page is still kept. That time depends on the window's visibility
 * and on a pending connect, read under its lock.
 */
#include "core/desktop/settings_window.h"

#include <algorithm>

#include "core/auth/cancel_handle.h"
#include "core/util/thread_checker.h"

namespace tobrin::desktop {

using ports::WindowId;

void show_settings_window(App& app) {
  TOBRIN_DCHECK_ON_THREAD(app.main_thread);
  auto& windows = app.platform.windows;
  windows.set_regular_mode(true);
  if (!windows.has_window(WindowId::settings)) {
    return;
  }
  (void)windows.show(WindowId::settings);
  (void)windows.restore(WindowId::settings);
  (void)windows.focus(WindowId::settings);
}

void on_second_instance(App& app) {
  show_settings_window(app);
}

void on_settings_close_requested(App& app) {
  (void)app.platform.windows.hide(WindowId::settings);
  app.platform.windows.set_regular_mode(false);
}

bool settings_page_in_use(App& app) {
  auto pending = app.state.pending_connect.lock();
  // A poisoned lock says nothing of a connect: keep the page.
  return !pending || **pending != nullptr;
}

std::chrono::milliseconds settings_page_time_left(App& app, std::chrono::milliseconds hidden_for,
                                                  std::chrono::milliseconds kept_hidden) {
  TOBRIN_DCHECK_ON_THREAD(app.main_thread);
  const auto visible = app.platform.windows.is_visible(WindowId::settings);
  // An unreadable visibility has no value, so it is tested before the dereference.
  if (!visible || *visible || settings_page_in_use(app)) {
    return kept_hidden;
  }
  // Kept 5 minutes and hidden for 2 leaves 3; hidden for 6 would give -1, raised to zero.
  return std::max(kept_hidden - hidden_for, std::chrono::milliseconds::zero());
}

}  // namespace tobrin::desktop
