// The global shortcut: the press handler and the change of combination.
#pragma once

#include <string>
#include <string_view>

#include "core/app/app.h"
#include "core/ports/hotkeys.h"

namespace tobrin::app {

// False for a combination that the clipboard fallback posts itself: as the
// shortcut it would start a capture at every copy, its own included.
bool usable_shortcut(const App& app, std::string_view accelerator);

// The hotkey facility's one handler. A press starts a detached thread that
// runs capture_selection; a release does nothing, and so does a press while
// a capture is still running (its copy keystroke may be what fired).
void on_shortcut_event(App& app, const std::string& accelerator, ports::KeyState state);

// Registers the requested combination before releasing the saved one, so a
// refused change leaves the saved one working. Answers "taken" on refusal;
// a failed release is ignored.
tl::expected<void, std::string> change_shortcut(ports::Hotkeys& hotkeys, std::string_view saved,
                                                std::string_view requested);

}  // namespace tobrin::app
