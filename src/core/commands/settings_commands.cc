/*
 * Carries out the settings window's commands and some that other windows share: they read a
 * snapshot of the settings, change them through update_settings or ask the platform, and answer in
 * JSON. The two shortcut commands return a Deferred because their answer can come through a later
 * callback; the others answer within the call. Where a command saves, a failed save returns its
 * error before an event is emitted or the login item is touched.
 */
#include "core/commands/settings_commands.h"

#include <memory>
#include <optional>
#include <string>

#include "core/api/api_error.h"
#include "core/commands/record_id.h"
#include "core/desktop/setup.h"
#include "core/desktop/shortcut.h"
#include "core/settings/update_settings.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

const char* status_text(ports::ShortcutStatus status) {
  switch (status) {
    case ports::ShortcutStatus::held:
      return "held";
    case ports::ShortcutStatus::waiting:
      return "waiting";
    case ports::ShortcutStatus::not_held:
      return "not_held";
    case ports::ShortcutStatus::unknown:
      return "unknown";
  }
  // Reached only for a value outside the enumeration; with no default label in the switch, a
  // compiler can warn when a new status has no case.
  return "unknown";
}

// The names the settings page knows the mechanisms by.
const char* mechanism_text(ports::ShortcutMechanism mechanism) {
  switch (mechanism) {
    case ports::ShortcutMechanism::own_grab:
      return "own_grab";
    case ports::ShortcutMechanism::desktop_request:
      return "desktop_request";
    case ports::ShortcutMechanism::desktop_service:
      return "desktop_service";
    case ports::ShortcutMechanism::desktop_settings:
      return "desktop_settings";
    case ports::ShortcutMechanism::compositor_config:
      return "compositor_config";
    case ports::ShortcutMechanism::by_hand:
      return "by_hand";
  }
  return "by_hand";
}

nlohmann::ordered_json setup_json(const ports::ShortcutSetup& setup) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mechanism"] = mechanism_text(setup.mechanism);
  // A default-constructed value is JSON null, so both keys are present even when there are no
  // instructions or the desktop name is empty.
  out["instructions"] =
      setup.instructions ? nlohmann::ordered_json(*setup.instructions) : nlohmann::ordered_json();
  out["needsAgreement"] = setup.needs_agreement;
  out["agreed"] = setup.agreed;
  out["status"] = status_text(setup.status);
  out["desktopName"] = setup.desktop_name.empty() ? nlohmann::ordered_json()
                                                  : nlohmann::ordered_json(setup.desktop_name);
  return out;
}

// Success becomes JSON null, so the saved settings themselves are not sent to the page.
CommandResult saved_or_error(const tl::expected<settings::Settings, std::string>& saved) {
  if (!saved) {
    return tl::unexpected(saved.error());
  }
  return nullptr;
}

}  // namespace

CommandResult get_settings_command(desktop::App& app) {
  // A snapshot is absent when the settings cannot be read; the page then gets "lock".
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

Deferred answer_desktop_shortcut_command(desktop::App& app, bool agreed) {
  return {[&app, agreed](const CommandReply& reply) {
    auto current = app.state.current_settings.snapshot();
    if (!current) {
      reply(tl::unexpected(std::string("lock")));
      return;
    }
    // The callback may come after the App has ended. The weak pointer is tested before `app` is
    // touched, since that reference would then be dangling.
    std::weak_ptr<const bool> alive = app.alive;
    app.platform.desktop_shortcut.answer(current->shortcut, agreed,
                                         [&app, alive, reply](bool done) {
                                           if (alive.expired()) {
                                             return;
                                           }
                                           if (!done) {
                                             reply(tl::unexpected(std::string("error")));
                                             return;
                                           }
                                           // Sent only when the desktop reports success, and
                                           // before the reply, whose setup is read afresh to show
                                           // the state after the answer.
                                           app.platform.events.emit("settings:changed");
                                           reply(setup_json(app.platform.hotkeys.setup()));
                                         });
  }};
}

Deferred set_shortcut_command(desktop::App& app, const std::string& shortcut) {
  return {[&app, shortcut](const CommandReply& reply) {
    std::string saved;
    {
      // The guard ends with this block, so it is not held while the calls below go back to the
      // settings.
      auto current = app.state.current_settings.lock();
      if (!current) {
        reply(rejected(Rejection::lock));
        return;
      }
      saved = (*current)->shortcut;
    }
    // An unchanged shortcut is answered as a success with nothing registered, saved or announced.
    if (saved == shortcut) {
      reply(shortcut);
      return;
    }
    if (!desktop::usable_shortcut(app, shortcut)) {
      reply(rejected(Rejection::taken));
      return;
    }
    // The desktop may answer after the App ended (quit while its dialog was
    // open): the reply is then dropped, which answers the page "error".
    std::weak_ptr<const bool> alive = app.alive;
    // Takes two callbacks: the first supplies the shortcut saved at the time it is asked, or none
    // when the App has ended or the settings cannot be read; the second receives the outcome. Both
    // copy `alive`, and the second also copies `shortcut` and `reply`, because they may outlive
    // this function.
    desktop::change_shortcut(
        app.platform.hotkeys, shortcut,
        [&app, alive]() -> std::optional<std::string> {
          if (alive.expired()) {
            return std::nullopt;
          }
          auto current = app.state.current_settings.snapshot();
          if (!current) {
            return std::nullopt;
          }
          return std::move(current->shortcut);
        },
        [&app, alive, shortcut, reply](tl::expected<void, std::string> changed) {
          if (alive.expired()) {
            return;
          }
          // A refused change returns before the save, so the stored shortcut stays as it was and
          // no event is sent.
          if (!changed) {
            reply(tl::unexpected(changed.error()));
            return;
          }
          auto stored =
              settings::update_settings(app.state.current_settings, app.state.settings_path,
                                        [&](settings::Settings& s) { s.shortcut = shortcut; });
          if (!stored) {
            reply(tl::unexpected(stored.error()));
            return;
          }
          app.platform.events.emit("settings:changed");
          reply(shortcut);
        });
  }};
}

CommandResult set_start_on_login_command(desktop::App& app, bool on) {
  auto stored = settings::update_settings(app.state.current_settings, app.state.settings_path,
                                          [&](settings::Settings& s) { s.start_on_login = on; });
  if (!stored) {
    return tl::unexpected(stored.error());
  }
  // Comes after the save, so the login item is left alone when the setting could not be stored.
  desktop::apply_login_item(app, on);
  return nullptr;
}

CommandResult set_notebook_command(desktop::App& app, const std::string& notebook_id) {
  // Checks the form only. An identifier that is in no list can be saved; choose_notebook then
  // falls back to the default or first notebook.
  if (!is_record_id(notebook_id)) {
    return tl::unexpected(std::string(api::error_kind_text(api::ApiError::error)));
  }
  auto stored =
      settings::update_settings(app.state.current_settings, app.state.settings_path,
                                [&](settings::Settings& s) { s.notebook_id = notebook_id; });
  // `!answer` asks whether the result holds an error. A success passes although its value is JSON
  // null.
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
  // When the state of the login item cannot be read, it is reported as false and the command still
  // succeeds.
  out["autostartEnabled"] = enabled.value_or(false);
  return out;
}

CommandResult accessibility_command(desktop::App& app, bool request) {
  auto& workspace = app.platform.workspace;
  // Asks only while the permission is missing. It is read again for the answer, so the page sees
  // the state after the request rather than before it.
  if (request && workspace.accessibility_permission() == capture::Permission::missing) {
    workspace.request_accessibility_permission();
  }
  return std::string(capture::permission_text(workspace.accessibility_permission()));
}

CommandResult open_accessibility_settings_command(desktop::App& app) {
  app.platform.workspace.request_accessibility_permission();
  // Without a configured address the request above is all that happens, and the command still
  // answers success.
  if (!app.config.accessibility_settings_url) {
    return nullptr;
  }
  if (auto opened = app.platform.urls.open_url(*app.config.accessibility_settings_url); !opened) {
    return tl::unexpected(opened.error());
  }
  return nullptr;
}

}  // namespace tobrin::commands
