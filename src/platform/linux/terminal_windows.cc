/*
 * Picks the copy keystroke for a window from its WM_CLASS names, so that copying does not send an
 * interrupt to a terminal. Both names are lower-cased, then tested in a fixed order: terminals
 * without a copy key, terminals with Control+Shift+C, a guess by parts of the name, and Control+C
 * for the rest.
 */
#include "platform/linux/terminal_windows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

using namespace std::string_view_literals;

namespace tobrin::platform {
namespace {

// The unsigned char matters: a byte above 127 can be negative as char, and tolower() is undefined
// for such values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Terminals whose copy keystroke is Control+Shift+C (lower-case WM_CLASS
// names, instance or class).
constexpr std::array control_shift_c_terminals = {
    "gnome-terminal"sv,
    "gnome-terminal-server"sv,
    "org.gnome.console"sv,
    "kgx"sv,
    "konsole"sv,
    "xfce4-terminal"sv,
    "mate-terminal"sv,
    "lxterminal"sv,
    "qterminal"sv,
    "terminator"sv,
    "tilix"sv,
    "alacritty"sv,
    "kitty"sv,
    "wezterm"sv,
    "org.wezfurlong.wezterm"sv,
    "foot"sv,
    "st"sv,
    "st-256color"sv,
    "terminology"sv,
    "sakura"sv,
    "guake"sv,
    "tilda"sv,
    "termite"sv,
    "deepin-terminal"sv,
    "io.elementary.terminal"sv,
    "pantheon-terminal"sv,
    "cool-retro-term"sv,
    "hyper"sv,
    "tabby"sv,
    "contour"sv,
    "blackbox"sv,
    "com.raggesilver.blackbox"sv,
    "ptyxis"sv,
};

// Terminals known to send an interrupt for Control+Shift+C as well.
constexpr std::array no_copy_key_terminals = {
    "xterm"sv, "uxterm"sv, "rxvt"sv,  "urxvt"sv,  "rxvt-unicode"sv, "aterm"sv,
    "eterm"sv, "mrxvt"sv,  "9term"sv, "lxterm"sv, "koi8rxterm"sv,
};

// Compares whole names: "lxterminal" must not match "lxterm", which is in the other table.
bool listed(const auto& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Does not catch "konsole", which is known only by its table entry.
bool looks_like_terminal(const std::string& name) {
  return name.find("term") != std::string::npos || name.find("rxvt") != std::string::npos ||
         name.find("console") != std::string::npos;
}

}  // namespace

CopyKeys copy_keys_for_window(std::string_view instance, std::string_view app_class) {
  const std::string names[] = {lower(instance), lower(app_class)};
  for (const std::string& name : names) {
    if (listed(no_copy_key_terminals, name)) {
      return CopyKeys::none;
    }
  }
  // Has to precede the guess below, which would give none for "gnome-terminal" because it contains
  // "term".
  for (const std::string& name : names) {
    if (listed(control_shift_c_terminals, name)) {
      return CopyKeys::control_shift_c;
    }
  }
  // An unknown terminal may interrupt on either chord; its selection is
  // still read from PRIMARY.
  for (const std::string& name : names) {
    if (looks_like_terminal(name)) {
      return CopyKeys::none;
    }
  }
  // Two empty names also end here.
  return CopyKeys::control_c;
}

}  // namespace tobrin::platform
