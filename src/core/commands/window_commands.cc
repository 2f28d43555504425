/*
 * Turns page requests into window operations and their outcomes into command results, with null as
 * the answer for success. Input is checked before any window is touched, so a refused call changes
 * nothing on screen. Commands that lead the user elsewhere hide the panel without returning the
 * focus, while closing the panel itself returns it.
 */
#include "core/commands/window_commands.h"

#include <cmath>

#include "core/api/api_error.h"
#include "core/commands/record_id.h"
#include "core/desktop/capture_flow.h"
#include "core/desktop/focus_rules.h"
#include "core/desktop/panel_window.h"
#include "core/desktop/popup_window.h"
#include "core/desktop/settings_window.h"
#include "core/desktop/web_app.h"
#include "core/geometry/panel_placement.h"
#include "core/geometry/popup_placement.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

CommandResult error_result() {
  return tl::unexpected(std::string(api::error_kind_text(api::ApiError::error)));
}

// Passes the window layer's own message on as the rejection, where error_result gives the general
// error text.
CommandResult done_or_message(const tl::expected<void, std::string>& done) {
  if (!done) {
    return tl::unexpected(done.error());
  }
  return nullptr;
}

}  // namespace

CommandResult open_settings_command(desktop::App& app) {
  // The card's window need not exist yet. A failed hide is dropped so that the settings still
  // open.
  if (app.platform.windows.has_window(ports::WindowId::popup)) {
    (void)app.platform.windows.hide(ports::WindowId::popup);
  }
  desktop::hide_panel_window(app, false);
  desktop::show_settings_window(app);
  return nullptr;
}

CommandResult open_web_command(desktop::App& app, const std::optional<std::string>& word_id) {
  if (word_id && !is_record_id(*word_id)) {
    return error_result();
  }
  desktop::hide_panel_window(app, false);
  desktop::open_web_app(app, word_id);
  return nullptr;
}

CommandResult hide_popup_command(desktop::App& app) {
  // Clearing comes first because its failure must leave the card as it is; the focus is yielded
  // only once the card is hidden.
  if (!desktop::clear_capture(app)) {
    return rejected(Rejection::lock);
  }
  if (app.platform.windows.has_window(ports::WindowId::popup)) {
    (void)app.platform.windows.hide(ports::WindowId::popup);
  }
  desktop::yield_focus(app);
  return nullptr;
}

CommandResult fit_popup_command(desktop::App& app, double height) {
  // NaN has no order, so a clamp could not be relied on to bound it. Finite heights are merely
  // limited: 1000 becomes 620 and 50 becomes 120.
  if (!std::isfinite(height)) {
    return error_result();
  }
  return done_or_message(desktop::fit_popup_window(app, geometry::clamp_popup_height(height)));
}

CommandResult hide_panel_command(desktop::App& app) {
  desktop::hide_panel_window(app, true);
  return nullptr;
}

CommandResult fit_panel_command(desktop::App& app, double height) {
  if (!std::isfinite(height)) {
    return error_result();
  }
  return done_or_message(desktop::fit_panel_window(app, geometry::clamp_panel_height(height)));
}

CommandResult quit_command(desktop::App& app) {
  app.platform.windows.request_exit(0);
  return nullptr;
}

}  // namespace tobrin::commands
