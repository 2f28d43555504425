// The global shortcut: the press handler and the change of combination.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/app.h"
#include "core/ports/hotkeys.h"

namespace tobrin::desktop {

// False for a combination that the clipboard fallback posts itself: as the
// shortcut it would start a capture at every copy, its own included.
bool usable_shortcut(const App& app, std::string_view accelerator);

// What one shortcut press does, also asked for from outside (`--capture`, a
// desktop's own binding): a detached thread that runs capture_selection.
// Presses while a capture runs are served by one more capture when it has
// been presented, so the card ends on the newest selection; the copy chords
// are never the shortcut, so the capture's own keystroke cannot press again.
void request_capture(App& app);

// The hotkey facility's one handler: a press is request_capture, a release
// does nothing.
void on_shortcut_event(App& app, const std::string& accelerator, ports::KeyState state);

// The user gave the shortcut other keys in the desktop's own settings (while
// the program runs, or before it started): the saved shortcut follows
// (saved, "settings:changed"), unless the copy fallback posts that chord
// itself or it is the saved one already.
void follow_desktop_shortcut(App& app, const std::string& accelerator);

using ShortcutChanged = std::function<void(tl::expected<void, std::string>)>;

// Registers the requested combination before releasing the saved one, so a
// refused change leaves the saved one working; answers "taken" on refusal,
// when the facility answers (at once, or later on the main thread). The
// combination released is the one `saved` reads at that moment, so changes
// that overlap release one another in turn; none when it is the requested
// one. A failed release is ignored.
void change_shortcut(ports::Hotkeys& hotkeys, std::string requested,
                     std::function<std::optional<std::string>()> saved, ShortcutChanged done);

}  // namespace tobrin::desktop
