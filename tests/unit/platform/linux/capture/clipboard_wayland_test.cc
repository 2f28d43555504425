/*
 * Checks how a copy keystroke is built for Wayland and how clipboard types are chosen, without the
 * tests opening a compositor connection. A chord carries a keymap as text, a modifier mask and a
 * key code; receive() compiles that keymap again and reads the key through it, so the tests judge
 * what an application would see and not just the numbers sent. The type tests pass plain lists of
 * names to the functions that pick the text to read and the types to save.
 */
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/linux/capture/wayland/pasteboard_wayland.h"
#include "platform/linux/wayland/copy_chord_wayland.h"

namespace tobrin::platform::wayland {
namespace {

// What an application does with the chord: its keymap compiled back, the
// modifiers set as depressed, the key read as a keysym and as modifiers held.
struct Received {
  // The defaults stand for a chord that could not be read, and match no expected key.
  xkb_keysym_t keysym = XKB_KEY_NoSymbol;
  bool control = false;
  bool shift = false;
};

Received receive(const CopyChord& chord) {
  const XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  const XkbKeymapPtr keymap(xkb_keymap_new_from_string(
      context.get(), chord.keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  EXPECT_TRUE(keymap);
  // EXPECT_TRUE does not leave the function, so a keymap that fails to compile must stop here
  // before a state is made from it.
  if (!keymap) {
    return {};
  }
  const XkbStatePtr state(xkb_state_new(keymap.get()));
  // Only depressed modifiers are set; nothing is latched or locked, and the first layout is in
  // use.
  xkb_state_update_mask(state.get(), chord.modifiers, 0, 0, 0, 0, 0);
  // XKB key codes are the kernel's plus 8: KEY_C is 46 and becomes 54.
  const xkb_keycode_t code = chord.key + 8;
  // With Shift held the key gives an upper-case C, so lowering it lets both chords be compared
  // with the same keysym. The modifier queries return -1 for a name the keymap lacks, hence the
  // test for more than 0.
  return {.keysym = xkb_keysym_to_lower(xkb_state_key_get_one_sym(state.get(), code)),
          .control = xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CTRL,
                                                  XKB_STATE_MODS_EFFECTIVE) > 0,
          .shift = xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_SHIFT,
                                                XKB_STATE_MODS_EFFECTIVE) > 0};
}

TEST(WaylandCopyChord, ReachesTheApplicationAsTheChordItNames) {
  struct Case {
    CopyKeys keys;
    bool shift;
  };
  for (const Case c : {Case{CopyKeys::control_c, false}, Case{CopyKeys::control_shift_c, true}}) {
    SCOPED_TRACE(c.shift ? "control+shift+c" : "control+c");
    const std::optional<CopyChord> chord = copy_chord(c.keys);
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->key, KEY_C);
    const Received got = receive(*chord);
    EXPECT_EQ(got.keysym, XKB_KEY_c);
    EXPECT_TRUE(got.control);
    EXPECT_EQ(got.shift, c.shift);
  }
}

TEST(WaylandCopyChord, FindsTheKeyThatGivesCInTheKeymap) {
  // On a Dvorak keymap "c" is where QWERTY has "i".
  const xkb_rule_names dvorak{
      .rules = "evdev", .model = "pc105", .layout = "us", .variant = "dvorak", .options = ""};
  const std::optional<CopyChord> chord = copy_chord(CopyKeys::control_c, &dvorak);
  ASSERT_TRUE(chord);
  EXPECT_EQ(chord->key, KEY_I);
  // The keymap sent along must be Dvorak as well: under a QWERTY one this key would arrive as "i".
  EXPECT_EQ(receive(*chord).keysym, XKB_KEY_c);
}

TEST(WaylandCopyChord, NoChordForTerminalsWithoutACopyKey) {
  // The answer is an empty optional, so a caller has no chord it could send by mistake.
  EXPECT_FALSE(copy_chord(CopyKeys::none));
}

TEST(WaylandClipboardTypes, PlainTextIsReadAsTheBestUtf8Type) {
  struct Case {
    std::vector<std::string> offered;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      // GTK's list: the UTF-8 one whatever its place.
      {{"UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING", "text/plain;charset=utf-8", "text/plain"},
       "text/plain;charset=utf-8"},
      // Spelled with a space and upper case by some owners.
      {{"text/plain", "text/plain; charset=UTF-8"}, "text/plain; charset=UTF-8"},
      // An XWayland owner.
      {{"TARGETS", "STRING", "UTF8_STRING"}, "UTF8_STRING"},
      {{"text/html", "text/plain"}, "text/plain"},
      // Legacy encodings are not UTF-8.
      {{"STRING", "TEXT", "text/plain;charset=iso-8859-1"}, std::nullopt},
      {{"image/png"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // front() is not allowed on an empty list, which is the last case.
    SCOPED_TRACE(c.offered.empty() ? "nothing" : c.offered.front());
    EXPECT_EQ(plain_text_type(c.offered), c.chosen);
  }
}

TEST(WaylandClipboardTypes, TheX11ProtocolTargetsAreNotSaved) {
  for (const char* type : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", ""}) {
    EXPECT_FALSE(savable_type(type)) << type;
  }
  // STRING may be saved although it is never picked as text above: saving does not depend on the
  // encoding. The lower-case "targets" shows that the protocol names are matched with their exact
  // case.
  for (const char* type : {"text/plain", "text/html", "image/png", "UTF8_STRING", "STRING",
                           "x-special/gnome-copied-files", "targets"}) {
    EXPECT_TRUE(savable_type(type)) << type;
  }
}

}  // namespace
}  // namespace tobrin::platform::wayland
