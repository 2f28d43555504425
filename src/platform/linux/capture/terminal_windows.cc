#include "platform/linux/capture/terminal_windows.h"

#include <array>
#include <string_view>

using namespace std::string_view_literals;

namespace tobrin::platform {
namespace {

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

// Parts of the names of terminals not listed above.
constexpr std::array terminal_name_parts = {"term"sv, "rxvt"sv, "console"sv};

}  // namespace

capture::TerminalList terminal_windows() {
  return {.control_shift_c = control_shift_c_terminals,
          .no_copy_key = no_copy_key_terminals,
          .name_parts = terminal_name_parts};
}

}  // namespace tobrin::platform
