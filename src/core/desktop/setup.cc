#include "core/desktop/setup.h"

#include <memory>
#include <string>
#include <utility>

#include "core/desktop/capture_flow.h"
#include "core/desktop/settings_window.h"
#include "core/desktop/shortcut.h"
#include "core/settings/settings_file.h"

namespace tobrin::desktop {

void apply_login_item(App& app, bool on) {
  (void)app.platform.login_item.set_login_item(on);
}

namespace {

// The start does not wait for the desktop's answer, which may come after a
// dialog of its own; when it comes later, the settings window reads how it
// went (and which way carries the shortcut now). A refusal is otherwise
// ignored: no shortcut until the user picks another one.
void register_saved_shortcut(PlatformParts& platform, const std::string& shortcut) {
  auto returned = std::make_shared<bool>(false);
  platform.hotkeys.register_shortcut(
      shortcut, [&events = platform.events, returned](ports::Registration /*result*/) {
        if (*returned) {
          events.emit("settings:changed");
        }
      });
  *returned = true;
}

}  // namespace

tl::expected<std::unique_ptr<App>, std::string> run_setup_step(SetupParts parts) {
  parts.platform.windows.set_regular_mode(false);

  const auto path = parts.settings_directory / settings::settings_file_name;
  auto loaded = settings::load_settings(path);
  if (loaded.created) {
    if (auto saved = settings::save_settings(path, loaded.settings); !saved) {
      return tl::unexpected(saved.error());
    }
  }
  std::string shortcut = loaded.settings.shortcut;
  const bool start_on_login = loaded.settings.start_on_login;

  auto app = std::make_unique<App>(std::move(parts.config), parts.platform, parts.runtime,
                                   parts.session_store, path, std::move(loaded.settings),
                                   std::move(parts.now));
  App& ready = *app;

  ready.platform.hotkeys.set_handler(
      [&ready](const std::string& accelerator, ports::KeyState state) {
        on_shortcut_event(ready, accelerator, state);
      });
  ready.platform.desktop_shortcut.set_change_handler(
      [&ready](const std::string& accelerator) { follow_desktop_shortcut(ready, accelerator); });
  // Keys given in the desktop's settings while the program was not running
  // win over the saved ones, as they do while it runs; registering the saved
  // ones would write them over the user's choice.
  if (auto desktop_keys = ready.platform.desktop_shortcut.keys()) {
    follow_desktop_shortcut(ready, *desktop_keys);
    if (auto current = ready.state.current_settings.snapshot()) {
      shortcut = current->shortcut;
    }
  }
  // A saved copy chord is treated as a shortcut that cannot be registered.
  if (usable_shortcut(ready, shortcut)) {
    register_saved_shortcut(ready.platform, shortcut);
  }

  if (loaded.created || start_on_login) {
    apply_login_item(ready, start_on_login);
  }

  if (parts.services != nullptr) {
    parts.services->install(
        [&ready](capture::Capture capture) { present_capture(ready, std::move(capture)); });
  }

  const auto user = ready.runtime.block_on(ready.session.current_user());
  if (loaded.created || !user) {
    show_settings_window(ready);
  }
  return app;
}

}  // namespace tobrin::desktop
