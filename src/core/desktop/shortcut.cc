#include "core/desktop/shortcut.h"

#include <system_error>
#include <thread>

#include "core/desktop/capture_flow.h"
#include "core/desktop/press_steps.h"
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
  note_press_step(app, PressStep::key_event);
  // Every access to capture_requests is a read-modify-write of that one
  // atomic, so each sees the latest count: a press either finds 0 and
  // starts the thread, or is counted before the running thread's
  // compare-exchange, which then fails and captures once more.
  if (app.capture_requests.fetch_add(1) != 0) {
    return;  // served by the running thread once its capture is presented
  }
  app.activity.begin();
  try {
    std::thread([&app] {
      // The count this thread has served. A failed exchange means presses
      // came while the capture ran: it loads their count, and one more
      // capture, begun after all of them, reads the newest selection.
      int served = 1;
      note_press_step(app, PressStep::capture_started);
      do {
        capture_selection(app);
      } while (!app.capture_requests.compare_exchange_strong(served, 0));
      app.activity.end();
    }).detach();
  } catch (const std::system_error&) {
    app.capture_requests = 0;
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
