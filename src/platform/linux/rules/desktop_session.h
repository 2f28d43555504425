// Which kind of desktop session the program runs in, from the variables a
// login session sets, and how that session can carry the global shortcut.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/hotkeys.h"

namespace tobrin::platform {

enum class DisplayServer { x11, wayland };
enum class DesktopFamily { gnome, kde, sway, other };

struct DesktopSession {
  DisplayServer server = DisplayServer::x11;
  DesktopFamily family = DesktopFamily::other;

  bool operator==(const DesktopSession&) const = default;
};

// The session's variables; an unset one is empty.
struct SessionVariables {
  std::string_view wayland_display;  // WAYLAND_DISPLAY
  std::string_view session_type;     // XDG_SESSION_TYPE
  std::string_view current_desktop;  // XDG_CURRENT_DESKTOP, a colon-separated list
  std::string_view sway_socket;      // SWAYSOCK (sway sets no desktop name itself)
};

// XDG_SESSION_TYPE decides when it says x11 or wayland; otherwise a
// WAYLAND_DISPLAY means Wayland. The first desktop name the list holds that
// is known decides the family.
DesktopSession detect_session(const SessionVariables& variables);

// How the shortcut reaches the program on Linux: its own X11 grab, the
// GlobalShortcuts portal, KDE's kglobalaccel, a custom shortcut in GNOME's
// settings running `--capture`, a line in sway's configuration, or the
// desktop's keyboard settings by hand.
using ports::ShortcutMechanism;

// The mechanism for a session where neither the portal nor KDE's service
// answered: the grab on X11, else by desktop family.
ShortcutMechanism fallback_mechanism(const DesktopSession& session);

// The desktop's global shortcut services found on the session bus.
struct ShortcutServices {
  bool portal = false;        // the GlobalShortcuts portal opened a session
  bool kglobalaccel = false;  // KDE's service is running
};

// The ways to try, in order. X11: the grab. Wayland: the portal, KDE's
// service where KDE's compositor may be the one running (a KDE application
// can leave kglobalaccel running on GNOME or sway, whose compositors never
// hand it a key), then fallback_mechanism, which always works in its way.
std::vector<ShortcutMechanism> shortcut_order(const DesktopSession& session);

// The first of shortcut_order that the session bus offers.
ShortcutMechanism shortcut_mechanism(const DesktopSession& session,
                                     const ShortcutServices& services);

// The sway binding for an accelerator ("CommandOrControl+Shift+L" →
// "bindsym Ctrl+Shift+l exec <command>"); nullopt for a string it cannot
// read.
std::optional<std::string> sway_binding(std::string_view accelerator, std::string_view command);

// GNOME's form of an accelerator ("CommandOrControl+Shift+L" →
// "<Control><Shift>l"); nullopt for a string it cannot read.
std::optional<std::string> gnome_binding(std::string_view accelerator);

// The accelerator for a binding of GNOME's ("<Primary><Shift>l" →
// "CommandOrControl+Shift+L"), as the settings page would have built it;
// nullopt for keys outside the accelerator grammar, or none ("").
std::optional<std::string> accelerator_from_gnome(std::string_view binding);

// The trigger form of the XDG shortcuts specification that the
// GlobalShortcuts portal takes ("CommandOrControl+Shift+L" →
// "CTRL+SHIFT+l"); nullopt for a string it cannot read.
std::optional<std::string> portal_trigger(std::string_view accelerator);

// KDE's global shortcut service takes Qt key codes: the modifier bits or'ed
// with the key ("CommandOrControl+Shift+L" → 0x06000000 | 'L'); nullopt for
// a string it cannot read.
std::optional<int> qt_key_code(std::string_view accelerator);

}  // namespace tobrin::platform
