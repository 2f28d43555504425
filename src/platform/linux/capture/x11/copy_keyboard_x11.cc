/*
 * Sends a copy chord as fake key events and reports whether modifier keys are down. Both methods
 * read the keyboard state through one helper, so the keystroke can first release what is still
 * held. The checks that can refuse the chord come before the first event, so a false result means
 * no key was touched.
 */
#include "platform/linux/capture/x11/copy_keyboard_x11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tobrin::platform::x11 {
namespace {

// Keycodes bound to shift, control, alt (Mod1) and super (Mod4) that are
// down right now.
std::vector<KeyCode> held_modifiers(Display* display) {
  std::vector<KeyCode> held;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) {
    return held;
  }
  std::array<char, 32> keys{};
  XQueryKeymap(display, keys.data());
  for (const int index : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod4MapIndex}) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[index * map->max_keypermod + k];  // NOLINT
      // Keycode 0 marks an unused slot in the modifier map. The key state is one bit per keycode:
      // code 37 is bit 5 of byte 4.
      if (code != 0 && (static_cast<unsigned>(keys[code / 8]) & (1U << (code % 8))) != 0) {
        held.push_back(code);
      }
    }
  }
  XFreeModifiermap(map);
  return held;
}

}  // namespace

bool X11CopyKeyboard::modifiers_down() {
  return !held_modifiers(display_).empty();
}

bool X11CopyKeyboard::post_copy_keystroke() {
  if (keys_ == ports::CopyKeys::none) {
    return false;
  }
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) == 0) {
    return false;
  }
  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode c = XKeysymToKeycode(display_, XK_c);
  // A keysym that no key produces gives keycode 0. A missing shift matters just for the chord that
  // uses it.
  if (control == 0 || c == 0 || (keys_ == ports::CopyKeys::control_shift_c && shift == 0)) {
    return false;
  }
  // Modifiers still held after the wait would change the chord: the copy
  // goes out with exactly its own modifiers.
  for (const KeyCode held : held_modifiers(display_)) {
    XTestFakeKeyEvent(display_, held, False, CurrentTime);
  }
  std::vector<KeyCode> chord = {control};
  if (keys_ == ports::CopyKeys::control_shift_c) {
    chord.push_back(shift);
  }
  for (const KeyCode key : chord) {
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
  }
  XTestFakeKeyEvent(display_, c, True, CurrentTime);
  XTestFakeKeyEvent(display_, c, False, CurrentTime);
  // Releases in reverse order, so Control+Shift+C ends with shift up, then control up.
  std::for_each(chord.rbegin(), chord.rend(),
                [this](KeyCode key) { XTestFakeKeyEvent(display_, key, False, CurrentTime); });
  // Waits until the server has processed the events, not merely until they are sent.
  XSync(display_, False);
  return true;
}

}  // namespace tobrin::platform::x11
