/*
 * Sends one key chord to a seat: the keymap travels in an anonymous memory file, and a keyboard
 * made for the call sends the modifiers, the press and the release.
 */
#include "platform/linux/wayland/virtual_keyboard_wayland.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

VirtualKeyboards::VirtualKeyboards(WaylandPtr<zwp_virtual_keyboard_manager_v1> manager)
    : manager_(std::move(manager)) {}

bool VirtualKeyboards::send_chord(wl_seat* seat, const CopyChord& chord) {
  const int fd = memfd_create("tobrin-keymap", MFD_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The keymap request wants the text with its terminating NUL.
  const std::size_t size = chord.keymap.size() + 1;
  // A short write counts as failure, since the keymap would be cut off.
  if (write(fd, chord.keymap.c_str(), size) != static_cast<ssize_t>(size)) {
    close(fd);
    return false;
  }
  const WaylandPtr<zwp_virtual_keyboard_v1> keyboard(
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_.get(), seat));
  zwp_virtual_keyboard_v1_keymap(keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  // The queued request holds its own duplicate of the descriptor.
  close(fd);
  const auto now =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  // Modifiers are set before the press so that they apply to the key, and cleared after the
  // release so that none stays held.
  zwp_virtual_keyboard_v1_modifiers(keyboard.get(), chord.modifiers, 0, 0, 0);
  zwp_virtual_keyboard_v1_key(keyboard.get(), now, chord.key, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard.get(), now + 1, chord.key, WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(keyboard.get(), 0, 0, 0, 0);
  // True means queued, not delivered. The keyboard is destroyed on return, behind the events
  // already queued.
  return true;
}

}  // namespace tobrin::platform::wayland
