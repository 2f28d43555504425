#include "core/commands/settings_commands.h"

#include "core/api/api_error.h"
#include "core/commands/record_id.h"
#include "core/desktop/setup.h"
#include "core/desktop/shortcut.h"
#include "core/settings/update_settings.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

nlohmann::ordered_json setup_json(const ports::ShortcutSetup& setup) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mechanism"] = setup.mechanism;
  out["instructions"] =
      setup.instructions ? nlohmann::ordered_json(*setup.instructions) : nlohmann::ordered_json();
  out["needsAgreement"] = setup.needs_agreement;
  out["agreed"] = setup.agreed;
  return out;
}

CommandResult saved_or_error(const tl::expected<settings::Settings, std::string>& saved) {
  if (!saved) {
    return tl::unexpected(saved.error());
  }
  return nullptr;
}

}  // namespace

CommandResult get_settings_command(desktop::App& app) {
  auto current = app.state.current_settings.snapshot();
  if (!current) {
    return rejected(Rejection::lock);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["shortcut"] = current->shortcut;
  out["startOnLogin"] = current->start_on_login;
  out["developmentBuild"] = app.config.development_build;
  out["shortcutSetup"] = setup_json(app.platform.hotkeys.setup());
  return out;
}

CommandResult answer_desktop_shortcut_command(desktop::App& app, bool agreed) {
  auto current = app.state.current_settings.snapshot();
  if (!current) {
    return tl::unexpected(std::string("lock"));
  }
  if (!app.platform.hotkeys.answer_desktop_shortcut(current->shortcut, agreed)) {
    return tl::unexpected(std::string("error"));
  }
  app.platform.events.emit("settings:changed");
  return setup_json(app.platform.hotkeys.setup());
}

CommandResult set_shortcut_command(desktop::App& app, const std::string& shortcut) {
  std::string saved;
  {
    auto current = app.state.current_settings.lock();
    if (!current) {
      return rejected(Rejection::lock);
    }
    saved = (*current)->shortcut;
  }
  if (saved == shortcut) {
    return shortcut;
  }
  if (!desktop::usable_shortcut(app, shortcut)) {
    return rejected(Rejection::taken);
  }
  if (auto changed = desktop::change_shortcut(app.platform.hotkeys, saved, shortcut); !changed) {
    return tl::unexpected(changed.error());
  }
  auto stored = settings::update_settings(app.state.current_settings, app.state.settings_path,
                                          [&](settings::Settings& s) { s.shortcut = shortcut; });
  if (!stored) {
    return tl::unexpected(stored.error());
  }
  app.platform.events.emit("settings:changed");
  return shortcut;
}

CommandResult set_start_on_login_command(desktop::App& app, bool on) {
  auto stored = settings::update_settings(app.state.current_settings, app.state.settings_path,
                                          [&](settings::Settings& s) { s.start_on_login = on; });
  if (!stored) {
    return tl::unexpected(stored.error());
  }
  desktop::apply_login_item(app, on);
  return nullptr;
}

CommandResult set_notebook_command(desktop::App& app, const std::string& notebook_id) {
  if (!is_record_id(notebook_id)) {
    return tl::unexpected(std::string(api::error_kind_text(api::ApiError::error)));
  }
  auto stored =
      settings::update_settings(app.state.current_settings, app.state.settings_path,
                                [&](settings::Settings& s) { s.notebook_id = notebook_id; });
  if (auto answer = saved_or_error(stored); !answer) {
    return answer;
  }
  app.platform.events.emit("settings:changed");
  return nullptr;
}

CommandResult app_info_command(desktop::App& app) {
  const auto enabled = app.platform.login_item.login_item_enabled();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = app.config.version;
  out["apiOrigin"] = app.config.api_origin;
  out["appOrigin"] = app.config.app_origin;
  out["autostartEnabled"] = enabled.value_or(false);
  return out;
}

CommandResult accessibility_command(desktop::App& app, bool request) {
  auto& workspace = app.platform.workspace;
  if (request && workspace.accessibility_permission() == capture::Permission::missing) {
    workspace.request_accessibility_permission();
  }
  return std::string(capture::permission_text(workspace.accessibility_permission()));
}

CommandResult open_accessibility_settings_command(desktop::App& app) {
  app.platform.workspace.request_accessibility_permission();
  if (!app.config.accessibility_settings_url) {
    return nullptr;
  }
  if (auto opened = app.platform.urls.open_url(*app.config.accessibility_settings_url); !opened) {
    return tl::unexpected(opened.error());
  }
  return nullptr;
}

}  // namespace tobrin::commands
