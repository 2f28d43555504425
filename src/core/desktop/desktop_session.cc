/*
 * Works out the display server and desktop family from the session's variables, chooses the
 * shortcut mechanism to fall back on, and writes accelerators in the notations of sway and GNOME.
 * The session detect_session returns is what fallback_mechanism decides from. The two binding
 * writers share parse_chord, so they refuse the same accelerators. Nothing here keeps state
 * between calls.
 */
#include "core/desktop/desktop_session.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/desktop/chord.h"
#include "core/text/ascii_case.h"

namespace tobrin::desktop {
namespace {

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
  // A stated session type wins. The Wayland display counts only when the type is neither wayland
  // nor x11, for example empty or tty.
  if (said_wayland || (!said_x11 && !variables.wayland_display.empty())) {
    session.server = DisplayServer::wayland;
  }
  std::string_view names = variables.current_desktop;
  while (!names.empty()) {
    // The value is a list separated by colons, and the first known name decides: ubuntu:GNOME
    // passes over ubuntu and gives gnome.
    const auto colon = names.find(':');
    if (const auto family = family_of(names.substr(0, colon))) {
      session.family = *family;
      return session;
    }
    // The npos case ends the loop. Without it npos + 1 would wrap to 0 and an unknown last name
    // would be tried forever.
    names = colon == std::string_view::npos ? std::string_view() : names.substr(colon + 1);
  }
  // Reached only when the list held no known name, so the socket cannot override a desktop that
  // named itself.
  if (!variables.sway_socket.empty()) {
    session.family = DesktopFamily::sway;
  }
  return session;
}

std::string_view mechanism_name(ShortcutMechanism mechanism) {
  switch (mechanism) {
    case ShortcutMechanism::x11_grab:
      return "x11";
    case ShortcutMechanism::portal:
      return "portal";
    case ShortcutMechanism::kglobalaccel:
      return "kde";
    case ShortcutMechanism::gnome_custom:
      return "gnome";
    case ShortcutMechanism::compositor:
      return "compositor";
    case ShortcutMechanism::manual:
      return "manual";
  }
  // Reached only by a value outside the enum. The switch has no default, which lets the compiler
  // warn when a new mechanism is not handled.
  return "manual";
}

ShortcutMechanism fallback_mechanism(const DesktopSession& session) {
  // On X11 the family plays no part; the switch below decides for Wayland sessions only.
  if (session.server == DisplayServer::x11) {
    return ShortcutMechanism::x11_grab;
  }
  switch (session.family) {
    case DesktopFamily::gnome:
      return ShortcutMechanism::gnome_custom;
    case DesktopFamily::sway:
      return ShortcutMechanism::compositor;
    // KDE shares the manual answer with unknown desktops; kglobalaccel is never returned from
    // here.
    case DesktopFamily::kde:
    case DesktopFamily::other:
      return ShortcutMechanism::manual;
  }
  return ShortcutMechanism::manual;
}

std::optional<std::string> sway_binding(std::string_view accelerator, std::string_view command) {
  const auto chord = parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  std::string line = "bindsym ";
  // Mod4 and Mod1 are the X modifier names for Super and Alt. Control+Shift+L with the command
  // "tobrin --capture" gives "bindsym Ctrl+Shift+l exec tobrin --capture".
  if ((chord->modifiers & super) != 0U) line += "Mod4+";
  if ((chord->modifiers & control) != 0U) line += "Ctrl+";
  if ((chord->modifiers & alt) != 0U) line += "Mod1+";
  if ((chord->modifiers & shift) != 0U) line += "Shift+";
  return line + chord->key + " exec " + std::string(command);
}

std::optional<std::string> gnome_binding(std::string_view accelerator) {
  const auto chord = parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  std::string binding;
  // Each modifier stands in angle brackets directly before the next part, with no plus sign, as
  // GTK writes accelerators.
  if ((chord->modifiers & super) != 0U) binding += "<Super>";
  if ((chord->modifiers & control) != 0U) binding += "<Control>";
  if ((chord->modifiers & alt) != 0U) binding += "<Alt>";
  if ((chord->modifiers & shift) != 0U) binding += "<Shift>";
  return binding + chord->key;
}

}  // namespace tobrin::desktop
