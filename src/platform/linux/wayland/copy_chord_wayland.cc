/*
 * Works out the copy keystroke without a compositor: it compiles a keymap, searches it for the key
 * that gives "c", and returns the keymap's text with the key code and modifier mask. Code and mask
 * hold only in that keymap, so the three must be used together.
 */
#include "platform/linux/wayland/copy_chord_wayland.h"

#include <cstdlib>
#include <memory>

namespace tobrin::platform::wayland {
namespace {

// xkbcommon returns the keymap text in malloc memory, so delete would be wrong.
struct TextFree {
  void operator()(char* t) const { std::free(t); }  // NOLINT(cppcoreguidelines-no-malloc)
};

// evdev codes are XKB keycodes less 8.
constexpr std::uint32_t evdev_offset = 8;

// Looks at the first layout without Shift and returns the lowest matching keycode; keys without
// symbols there give a count of 0.
std::optional<xkb_keycode_t> keycode_of(xkb_keymap* keymap, xkb_keysym_t wanted) {
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= last; ++code) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
    for (int i = 0; i < count; ++i) {
      if (syms[i] == wanted) {
        return code;
      }
    }
  }
  return std::nullopt;
}

// Turns a modifier's index into its bit: index 2 gives 4.
std::optional<std::uint32_t> mask_of(xkb_keymap* keymap, const char* name) {
  const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
  if (index == XKB_MOD_INVALID) {
    return std::nullopt;
  }
  return std::uint32_t{1} << index;
}

}  // namespace

std::optional<CopyChord> copy_chord(CopyKeys keys, const xkb_rule_names* names) {
  if (keys == CopyKeys::none) {
    return std::nullopt;
  }
  // Not the environment's layout: the chord must mean "c" whatever the user types with.
  const xkb_rule_names us{
      .rules = "evdev", .model = "pc105", .layout = "us", .variant = "", .options = ""};
  const XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) {
    return std::nullopt;
  }
  const XkbKeymapPtr keymap(xkb_keymap_new_from_names(context.get(), names != nullptr ? names : &us,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    return std::nullopt;
  }
  const std::optional<xkb_keycode_t> code = keycode_of(keymap.get(), XKB_KEY_c);
  const std::optional<std::uint32_t> control = mask_of(keymap.get(), XKB_MOD_NAME_CTRL);
  const std::optional<std::uint32_t> shift = mask_of(keymap.get(), XKB_MOD_NAME_SHIFT);
  const std::unique_ptr<char, TextFree> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
  // The offset check comes before the unsigned subtraction below, which would wrap for a keycode
  // under 8.
  if (!code || *code < evdev_offset || !control || !shift || !text) {
    return std::nullopt;
  }
  // With the US layout "c" is keycode 54, so key is 46. With Control at index 2 and Shift at 0,
  // control_shift_c gives 4 | 1 = 5.
  return CopyChord{.keymap = text.get(),
                   .key = *code - evdev_offset,
                   .modifiers = *control | (keys == CopyKeys::control_shift_c ? *shift : 0)};
}

}  // namespace tobrin::platform::wayland
