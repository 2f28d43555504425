// The copy keystroke as a Wayland virtual keyboard sends it: a keymap of its
// own (the user's layout may put another letter on the C key), the key that
// gives "c" in it and the modifiers held around it.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/ports/pasteboard.h"

namespace tobrin::platform::wayland {

using ports::CopyKeys;

struct CopyChord {
  std::string keymap;           // XKB text, as the virtual keyboard's keymap request takes it
  std::uint32_t key = 0;        // evdev code (XKB keycode - 8)
  std::uint32_t modifiers = 0;  // depressed-modifier mask in that keymap
};

// The chord `keys` names, in the keymap compiled from `names` (the US
// layout when null); nullopt for CopyKeys::none or a keymap without "c".
std::optional<CopyChord> copy_chord(CopyKeys keys, const xkb_rule_names* names = nullptr);

}  // namespace tobrin::platform::wayland
