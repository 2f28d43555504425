/*
 * Builds the chord for the chosen keys and sends it; without one, returns false.
 */
#include "platform/linux/copy_keyboard_wayland.h"

namespace tobrin::platform::wayland {

bool WaylandCopyKeyboard::post_copy_keystroke() {
  const std::optional<CopyChord> chord = copy_chord(keys_);
  return chord && link_.send_chord(*chord);
}

}  // namespace tobrin::platform::wayland
