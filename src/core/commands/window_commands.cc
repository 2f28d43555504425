#include "core/commands/window_commands.h"

#include <cmath>

#include "core/api/api_error.h"
#include "core/app/capture_flow.h"
#include "core/app/panel_window.h"
#include "core/app/popup_window.h"
#include "core/app/settings_window.h"
#include "core/commands/record_id.h"
#include "core/geometry/panel_placement.h"
#include "core/geometry/popup_placement.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

CommandResult error_result() {
  return tl::unexpected(std::string(api::error_kind_text(api::ApiError::error)));
}

CommandResult done_or_message(const tl::expected<void, std::string>& done) {
  if (!done) {
    return tl::unexpected(done.error());
  }
  return nullptr;
}

}  // namespace

CommandResult open_settings_command(app::App& app) {
  if (app.platform.windows.has_window(ports::popup_window)) {
    (void)app.platform.windows.hide(ports::popup_window);
  }
  app::hide_panel_window(app, false);
  app::show_settings_window(app);
  return nullptr;
}

CommandResult open_web_command(app::App& app, const std::optional<std::string>& word_id) {
  if (word_id && !is_record_id(*word_id)) {
    return error_result();
  }
  app::hide_panel_window(app, false);
  app::open_web_app(app, word_id);
  return nullptr;
}

CommandResult hide_popup_command(app::App& app) {
  if (!app::clear_capture(app)) {
    return rejected(Rejection::lock);
  }
  if (app.platform.windows.has_window(ports::popup_window)) {
    (void)app.platform.windows.hide(ports::popup_window);
  }
  app::yield_focus(app);
  return nullptr;
}

CommandResult fit_popup_command(app::App& app, double height) {
  if (!std::isfinite(height)) {
    return error_result();
  }
  return done_or_message(app::fit_popup_window(app, geometry::clamp_popup_height(height)));
}

CommandResult hide_panel_command(app::App& app) {
  app::hide_panel_window(app, true);
  return nullptr;
}

CommandResult fit_panel_command(app::App& app, double height) {
  if (!std::isfinite(height)) {
    return error_result();
  }
  return done_or_message(app::fit_panel_window(app, geometry::clamp_panel_height(height)));
}

CommandResult quit_command(app::App& app) {
  app.platform.windows.request_exit(0);
  return nullptr;
}

}  // namespace tobrin::commands
