#include "core/desktop/shortcut.h"

#include <system_error>
#include <thread>

#include "core/desktop/capture_flow.h"
#include "core/settings/update_settings.h"
#include "core/util/rejection.h"

namespace tobrin::desktop {

bool usable_shortcut(const App& app, std::string_view accelerator) {
  return !app.platform.clipboard.sends_chord(accelerator);
}

void on_shortcut_event(App& app, const std::string& /*accelerator*/, ports::KeyState state) {
  if (state == ports::KeyState::pressed) {
    request_capture(app);
  }
}

void request_capture(App& app) {
  if (app.capturing.exchange(true)) {
    return;
  }
  app.activity.begin();
  try {
    std::thread([&app] {
      capture_selection(app);
      app.capturing = false;
      app.activity.end();
    }).detach();
  } catch (const std::system_error&) {
    app.capturing = false;
    app.activity.end();  // no thread: the press is lost
  }
}

void follow_desktop_shortcut(App& app, const std::string& accelerator) {
  const auto current = app.state.current_settings.snapshot();
  if (!current || current->shortcut == accelerator || !usable_shortcut(app, accelerator)) {
    return;
  }
  auto stored = settings::update_settings(app.state.current_settings, app.state.settings_path,
                                          [&](settings::Settings& s) { s.shortcut = accelerator; });
  if (stored) {
    app.platform.events.emit("settings:changed");
  }
}

void change_shortcut(ports::Hotkeys& hotkeys, std::string requested,
                     std::function<std::optional<std::string>()> saved, ShortcutChanged done) {
  const std::string accelerator = requested;
  hotkeys.register_shortcut(accelerator,
                            [&hotkeys, requested = std::move(requested), saved = std::move(saved),
                             done = std::move(done)](ports::Registration result) {
                              if (result != ports::Registration::registered) {
                                done(rejected(Rejection::taken));
                                return;
                              }
                              if (const auto old = saved(); old && *old != requested) {
                                (void)hotkeys.unregister_shortcut(*old);
                              }
                              done({});
                            });
}

}  // namespace tobrin::desktop
