/*
 * Works out which display server and desktop a session runs, which way of registering a global
 * shortcut suits it, and how to spell the shortcut there. shortcut_order takes the session that
 * detect_session describes, and shortcut_mechanism picks the first entry that the available
 * services allow. The spelling functions read an accelerator with parse_chord, answer nullopt when
 * it does not parse, and write it with the target's modifier names or, for Qt, as a number;
 * accelerator_from_gnome goes the other way. Results depend on the arguments alone.
 */
#include "platform/linux/rules/desktop_session.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "core/desktop/chord.h"
#include "core/text/ascii_case.h"

namespace tobrin::platform {
namespace {

using desktop::alt;
using desktop::control;
using desktop::Modifier;
using desktop::parse_chord;
using desktop::shift;
using desktop::super;
using desktop::write_chord;

std::optional<DesktopFamily> family_of(std::string_view name) {
  // Other wlroots compositors (Hyprland, river, labwc…) bind keys in
  // configurations of their own syntax: they count as other desktops.
  static constexpr std::array<std::pair<std::string_view, DesktopFamily>, 5> known{{
      {"GNOME", DesktopFamily::gnome},
      {"GNOME-Classic", DesktopFamily::gnome},
      {"GNOME-Flashback", DesktopFamily::gnome},
      {"KDE", DesktopFamily::kde},
      {"sway", DesktopFamily::sway},
  }};
  for (const auto& [known_name, family] : known) {
    if (text::equal_ignoring_ascii_case(name, known_name)) {
      return family;
    }
  }
  return std::nullopt;
}

}  // namespace

DesktopSession detect_session(const SessionVariables& variables) {
  DesktopSession session;
  const bool said_wayland = text::equal_ignoring_ascii_case(variables.session_type, "wayland");
  const bool said_x11 = text::equal_ignoring_ascii_case(variables.session_type, "x11");
  // A stated type wins: x11 stands even with a Wayland display set. Any other type, such as tty or
  // none, is decided by whether that display is named.
  if (said_wayland || (!said_x11 && !variables.wayland_display.empty())) {
    session.server = DisplayServer::wayland;
  }
  std::string_view names = variables.current_desktop;
  // A colon-separated list, searched left to right: "ubuntu:GNOME" skips ubuntu and settles on
  // GNOME. Without a colon, substr takes the whole rest and the loop ends.
  while (!names.empty()) {
    const auto colon = names.find(':');
    if (const auto family = family_of(names.substr(0, colon))) {
      session.family = *family;
      return session;
    }
    names = colon == std::string_view::npos ? std::string_view() : names.substr(colon + 1);
  }
  // Asked only when no listed name was known, so a leftover socket cannot override a stated
  // desktop.
  if (!variables.sway_socket.empty()) {
    session.family = DesktopFamily::sway;
  }
  return session;
}

ShortcutMechanism fallback_mechanism(const DesktopSession& session) {
  if (session.server == DisplayServer::x11) {
    return ShortcutMechanism::own_grab;
  }
  switch (session.family) {
    case DesktopFamily::gnome:
      return ShortcutMechanism::desktop_settings;
    case DesktopFamily::sway:
      return ShortcutMechanism::compositor_config;
    case DesktopFamily::kde:
    case DesktopFamily::other:
      return ShortcutMechanism::by_hand;
  }
  return ShortcutMechanism::by_hand;
}

std::vector<ShortcutMechanism> shortcut_order(const DesktopSession& session) {
  if (session.server == DisplayServer::x11) {
    return {ShortcutMechanism::own_grab};
  }
  std::vector<ShortcutMechanism> order{ShortcutMechanism::desktop_request};
  if (session.family == DesktopFamily::kde || session.family == DesktopFamily::other) {
    order.push_back(ShortcutMechanism::desktop_service);
  }
  // The fallback comes last as it needs neither service. On Wayland, GNOME gets desktop_request,
  // desktop_settings; KDE gets desktop_request, desktop_service, by_hand.
  order.push_back(fallback_mechanism(session));
  return order;
}

ShortcutMechanism shortcut_mechanism(const DesktopSession& session,
                                     const ShortcutServices& services) {
  const auto order = shortcut_order(session);
  for (const ShortcutMechanism mechanism : order) {
    // Just these two need a running service. shortcut_order ends with neither of them, so the loop
    // finds a mechanism before it runs out.
    if ((mechanism == ShortcutMechanism::desktop_request && !services.portal) ||
        (mechanism == ShortcutMechanism::desktop_service && !services.kglobalaccel)) {
      continue;
    }
    return mechanism;
  }
  return order.back();
}

std::optional<std::string> sway_binding(std::string_view accelerator, std::string_view command) {
  const auto chord = parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names{
      {{super, "Mod4+"}, {control, "Ctrl+"}, {alt, "Mod1+"}, {shift, "Shift+"}}};
  // The command goes in as given; any quoting for sway's exec must be done already.
  return "bindsym " + write_chord(*chord, names) + " exec " + std::string(command);
}

std::optional<std::string> gnome_binding(std::string_view accelerator) {
  const auto chord = parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names{
      {{super, "<Super>"}, {control, "<Control>"}, {alt, "<Alt>"}, {shift, "<Shift>"}}};
  return write_chord(*chord, names);
}

std::optional<std::string> accelerator_from_gnome(std::string_view binding) {
  static constexpr std::array<std::pair<std::string_view, Modifier>, 6> names{{
      {"<Control>", control},
      {"<Primary>", control},
      {"<Ctrl>", control},
      {"<Super>", super},
      {"<Alt>", alt},
      {"<Shift>", shift},
  }};
  unsigned modifiers = 0;
  while (!binding.empty() && binding.front() == '<') {
    const auto* const name = std::find_if(names.begin(), names.end(), [&](const auto& entry) {
      // Near the end substr yields a shorter piece, which simply matches no name.
      return text::equal_ignoring_ascii_case(binding.substr(0, entry.first.size()), entry.first);
    });
    if (name == names.end()) {
      // An unknown modifier refuses the whole binding; dropping it would show a different shortcut
      // from the one set.
      return std::nullopt;
    }
    modifiers |= name->second;
    binding.remove_prefix(name->first.size());
  }
  // The settings page never makes one without a modifier, or with Shift alone.
  if ((modifiers & ~static_cast<unsigned>(shift)) == 0U) {
    return std::nullopt;
  }
  std::string key(binding);
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
    key[0] = static_cast<char>(key[0] - 'a' + 'A');
  } else if (key == "space") {
    key = "Space";
  }
  // The page's order: CommandOrControl, Super, Alt, Shift, then the key.
  static constexpr std::array<std::pair<Modifier, std::string_view>, 4> page_names{
      {{control, "CommandOrControl+"}, {super, "Super+"}, {alt, "Alt+"}, {shift, "Shift+"}}};
  std::string accelerator = write_chord({.modifiers = modifiers, .key = key}, page_names);
  // Parsing the result back refuses keys that the accelerator form has no name for, so what is
  // returned can go to the other functions here.
  if (!parse_chord(accelerator)) {
    return std::nullopt;
  }
  return accelerator;
}

std::optional<std::string> portal_trigger(std::string_view accelerator) {
  const auto chord = parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  // Modifier names of xkbcommon, the key by its keysym name.
  static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names{
      {{control, "CTRL+"}, {alt, "ALT+"}, {shift, "SHIFT+"}, {super, "LOGO+"}}};
  return write_chord(*chord, names);
}

std::optional<int> qt_key_code(std::string_view accelerator) {
  const auto chord = parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  // Qt::ShiftModifier, ControlModifier, AltModifier, MetaModifier (Super).
  constexpr int qt_shift = 0x02000000;
  constexpr int qt_control = 0x04000000;
  constexpr int qt_alt = 0x08000000;
  constexpr int qt_meta = 0x10000000;
  constexpr int qt_key_space = 0x20;
  constexpr int qt_key_f1 = 0x01000030;  // F1 to F35 follow in order

  int code = 0;
  const std::string& key = chord->key;
  if (key == "space") {
    code = qt_key_space;
  } else if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
    code = key[0] - 'a' + 'A';  // Qt::Key_A… are the upper-case letters
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    code = key[0] - '0' + 0x30;  // Qt::Key_0… are the ASCII digits
  } else {
    int number = 0;  // "F1"-"F24", checked by the parser
    // Skips the F and reads the number: F5 gives 0x01000030 + 5 - 1 = 0x01000034. A new kind of
    // key in the parser needs its own branch above, or it would land here.
    std::from_chars(key.data() + 1, key.data() + key.size(), number);
    code = qt_key_f1 + number - 1;
  }
  // Modifier bits lie above the key's bits, so or-ing is enough: Control and Shift with k give
  // 0x04000000 | 0x02000000 | 0x4B = 0x0600004B.
  if ((chord->modifiers & shift) != 0U) code |= qt_shift;
  if ((chord->modifiers & control) != 0U) code |= qt_control;
  if ((chord->modifiers & alt) != 0U) code |= qt_alt;
  if ((chord->modifiers & super) != 0U) code |= qt_meta;
  return code;
}

}  // namespace tobrin::platform
