// The copy keystroke as a Wayland virtual keyboard sends it: a keymap of its
// own (the user's layout may put another letter on the C key), the key that
// gives "c" in it and the modifiers held around it.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/ports/pasteboard.h"

namespace tobrin::platform::wayland {

using ports::CopyKeys;

// xkbcommon objects, owned.
struct XkbUnref {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using XkbContextPtr = std::unique_ptr<xkb_context, XkbUnref>;
using XkbKeymapPtr = std::unique_ptr<xkb_keymap, XkbUnref>;
using XkbStatePtr = std::unique_ptr<xkb_state, XkbUnref>;

struct CopyChord {
  std::string keymap;           // XKB text, as the virtual keyboard's keymap request takes it
  std::uint32_t key = 0;        // evdev code (XKB keycode - 8)
  std::uint32_t modifiers = 0;  // depressed-modifier mask in that keymap
};

// The chord `keys` names, in the keymap compiled from `names` (the US
// layout when null); nullopt for CopyKeys::none or a keymap without "c".
std::optional<CopyChord> copy_chord(CopyKeys keys, const xkb_rule_names* names = nullptr);

}  // namespace tobrin::platform::wayland
