#include "platform/linux/capture/wayland/copy_keyboard_wayland.h"

namespace tobrin::platform::wayland {

bool WaylandCopyKeyboard::post_copy_keystroke() {
  // Compiling a keymap takes milliseconds; the two chords never change.
  static const std::optional<CopyChord> control_c = copy_chord(CopyKeys::control_c);
  static const std::optional<CopyChord> control_shift_c = copy_chord(CopyKeys::control_shift_c);
  if (keys_ == CopyKeys::none) {
    return false;
  }
  const std::optional<CopyChord>& chord =
      keys_ == CopyKeys::control_c ? control_c : control_shift_c;
  return chord && link_.send_chord(*chord);
}

}  // namespace tobrin::platform::wayland
