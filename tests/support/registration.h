// Registrations that answer in the call (an X11 grab, KDE's service, the
// settings written for GNOME), read in a test as a plain answer.
#pragma once

#include <optional>
#include <string_view>

#include "core/ports/desktop_shortcut.h"
#include "core/ports/hotkeys.h"

namespace tobrin::testing {

// The answer given before register_shortcut returned; nullopt when none was.
inline std::optional<ports::Registration> register_now(ports::Hotkeys& hotkeys,
                                                       std::string_view accelerator) {
  std::optional<ports::Registration> answer;
  hotkeys.register_shortcut(accelerator,
                            [&answer](ports::Registration result) { answer = result; });
  return answer;
}

// True when the facility took the combination at once.
inline bool registers(ports::Hotkeys& hotkeys, std::string_view accelerator) {
  return register_now(hotkeys, accelerator) == ports::Registration::registered;
}

// True when the desktop's entry carried out the user's answer at once.
inline bool answers(ports::DesktopShortcut& entry, std::string_view accelerator, bool agreed) {
  std::optional<bool> answered;
  entry.answer(accelerator, agreed, [&answered](bool done) { answered = done; });
  return answered == true;
}

}  // namespace tobrin::testing
