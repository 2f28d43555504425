// The session rule and the forms of the shortcut handed to a desktop.
#include "core/desktop/desktop_session.h"

#include <gtest/gtest.h>

namespace tobrin::desktop {
namespace {

// A session_type of "x11" or "wayland" settles the server: "x11" wins over a set wayland_display,
// and "wayland" is enough without one. When it is empty or "tty", a non-empty wayland_display
// means Wayland, and with nothing set the answer is x11. The family comes from current_desktop, a
// list parted by colons, or from sway's socket when no name is given.
TEST(DesktopSessionTest, VariablesDecideServerAndFamily) {
  using enum DisplayServer;
  using enum DesktopFamily;
  const struct {
    SessionVariables variables;
    DesktopSession expected;
  } cases[] = {
      {{}, {x11, other}},
      {{.wayland_display = "", .session_type = "x11", .current_desktop = "XFCE", .sway_socket = ""},
       {x11, other}},
      {{.wayland_display = "wayland-0",
        .session_type = "wayland",
        .current_desktop = "GNOME",
        .sway_socket = ""},
       {wayland, gnome}},
      // Ubuntu names its flavour first; the first known name decides.
      {{.wayland_display = "wayland-0",
        .session_type = "",
        .current_desktop = "ubuntu:GNOME",
        .sway_socket = ""},
       {wayland, gnome}},
      {{.wayland_display = "",
        .session_type = "wayland",
        .current_desktop = "KDE",
        .sway_socket = ""},
       {wayland, kde}},
      // A Wayland compositor nested in an X11 login stays an X11 session.
      {{.wayland_display = "wayland-1",
        .session_type = "x11",
        .current_desktop = "",
        .sway_socket = ""},
       {x11, other}},
      // sway sets no desktop name of its own, only its socket.
      {{.wayland_display = "wayland-1",
        .session_type = "",
        .current_desktop = "",
        .sway_socket = "/run/user/1000/sway-ipc.sock"},
       {wayland, sway}},
      {{.wayland_display = "wayland-1",
        .session_type = "WAYLAND",
        .current_desktop = "sway",
        .sway_socket = ""},
       {wayland, sway}},
      {{.wayland_display = "wayland-1",
        .session_type = "tty",
        .current_desktop = "Hyprland",
        .sway_socket = ""},
       {wayland, other}},  // its own configuration syntax, not sway's line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_session(c.variables), c.expected)
        << c.variables.wayland_display << "|" << c.variables.session_type << "|"
        << c.variables.current_desktop;
  }
}

// An X11 session gives x11_grab even on GNOME. Under Wayland the family decides, and KDE ends at
// manual together with the unknown desktops.
TEST(DesktopSessionTest, FallbackMechanismFollowsTheSession) {
  using enum ShortcutMechanism;
  EXPECT_EQ(fallback_mechanism({DisplayServer::x11, DesktopFamily::gnome}), x11_grab);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::gnome}), gnome_custom);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::sway}), compositor);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::kde}), manual);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::other}), manual);
}

// Modifiers come out in a fixed order, not as typed: Shift+Super+Alt+F12 gives Super, Alt, Shift
// in both forms, with Super as Mod4 and Alt as Mod1 for sway. CommandOrControl and Control give
// the same result. The key L is written as l and Space as space, while F12 and 7 stay as they are.
TEST(DesktopSessionTest, AcceleratorsInTheDesktopsForms) {
  // nullopt marks an accelerator that is refused: an empty one, a repeated modifier, F25, a
  // lower-case key letter, an unknown modifier, or nothing after the last plus.
  const struct {
    const char* accelerator;
    std::optional<std::string> sway;
    std::optional<std::string> gnome;
  } cases[] = {
      {"CommandOrControl+Shift+L", "bindsym Ctrl+Shift+l exec tobrin --capture",
       "<Control><Shift>l"},
      {"Shift+Super+Alt+F12", "bindsym Mod4+Mod1+Shift+F12 exec tobrin --capture",
       "<Super><Alt><Shift>F12"},
      {"Alt+Space", "bindsym Mod1+space exec tobrin --capture", "<Alt>space"},
      {"Control+7", "bindsym Ctrl+7 exec tobrin --capture", "<Control>7"},
      {"", std::nullopt, std::nullopt},
      {"Control+Control+L", std::nullopt, std::nullopt},
      {"Control+F25", std::nullopt, std::nullopt},
      {"Control+l", std::nullopt, std::nullopt},
      {"Hyper+L", std::nullopt, std::nullopt},
      {"Control+", std::nullopt, std::nullopt},
  };
  // Both functions get the same text and have to agree on what they refuse; a binding accepted in
  // one form only would fail here.
  for (const auto& c : cases) {
    EXPECT_EQ(sway_binding(c.accelerator, "tobrin --capture"), c.sway) << c.accelerator;
    EXPECT_EQ(gnome_binding(c.accelerator), c.gnome) << c.accelerator;
  }
}

}  // namespace
}  // namespace tobrin::desktop
