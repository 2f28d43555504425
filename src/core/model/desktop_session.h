// Which kind of desktop session the program runs in. Telling it from the
// session's variables, and what follows from it for the global shortcut, is
// the desktop's job (core/desktop/desktop_session.h).
#pragma once

namespace tobrin::desktop {

enum class DisplayServer { x11, wayland };
enum class DesktopFamily { gnome, kde, sway, other };

struct DesktopSession {
  DisplayServer server = DisplayServer::x11;
  DesktopFamily family = DesktopFamily::other;

  bool operator==(const DesktopSession&) const = default;
};

}  // namespace tobrin::desktop
