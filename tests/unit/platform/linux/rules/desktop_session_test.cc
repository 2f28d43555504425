// The session rule and the forms of the shortcut handed to a desktop.
#include "platform/linux/rules/desktop_session.h"

#include <gtest/gtest.h>

#include <vector>

namespace tobrin::platform {
namespace {

// The session type decides the server when it names one, in any case of letters; with an empty
// type or "tty", a Wayland display makes the session Wayland. So "x11" with "wayland-1" stays X11,
// while "tty" with "wayland-1" is Wayland. With nothing set, the result is X11 and no known
// family.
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
  // The variables are printed on failure because the rows have no names.
  for (const auto& c : cases) {
    EXPECT_EQ(detect_session(c.variables), c.expected)
        << c.variables.wayland_display << "|" << c.variables.session_type << "|"
        << c.variables.current_desktop;
  }
}

// The fallback is what remains when no service on the bus helps. KDE therefore gets by_hand: its
// own service is tried earlier, as the order below shows.
TEST(DesktopSessionTest, FallbackMechanismFollowsTheSession) {
  using enum ShortcutMechanism;
  EXPECT_EQ(fallback_mechanism({DisplayServer::x11, DesktopFamily::gnome}), own_grab);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::gnome}), desktop_settings);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::sway}), compositor_config);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::kde}), by_hand);
  EXPECT_EQ(fallback_mechanism({DisplayServer::wayland, DesktopFamily::other}), by_hand);
}

// The order lists what to try, from first to last. Each list here ends with the session's fallback
// mechanism, which needs no service on the bus, so there is something left to offer.
TEST(DesktopSessionTest, TheOrderFollowsTheSession) {
  using enum ShortcutMechanism;
  using enum DisplayServer;
  using Family = DesktopFamily;
  // On X11 the program's own grab is the sole entry, even under KDE.
  EXPECT_EQ(shortcut_order({x11, Family::kde}), std::vector<ShortcutMechanism>{own_grab});
  EXPECT_EQ(shortcut_order({wayland, Family::kde}),
            (std::vector<ShortcutMechanism>{desktop_request, desktop_service, by_hand}));
  EXPECT_EQ(shortcut_order({wayland, Family::other}),
            (std::vector<ShortcutMechanism>{desktop_request, desktop_service, by_hand}));
  // GNOME and sway have no desktop_service step, which is why a running kglobalaccel makes no
  // difference to them in the next test.
  EXPECT_EQ(shortcut_order({wayland, Family::gnome}),
            (std::vector<ShortcutMechanism>{desktop_request, desktop_settings}));
  EXPECT_EQ(shortcut_order({wayland, Family::sway}),
            (std::vector<ShortcutMechanism>{desktop_request, compositor_config}));
}

// The choice is the first mechanism in the session's order whose service is present: the portal
// for desktop_request, kglobalaccel for desktop_service. KDE with kglobalaccel alone passes over
// the first and takes the second; with neither it ends at by_hand.
TEST(DesktopSessionTest, TheDesktopsServicesComeBeforeTheFallback) {
  using enum ShortcutMechanism;
  using enum DisplayServer;
  using Family = DesktopFamily;
  constexpr ShortcutServices none{.portal = false, .kglobalaccel = false};
  constexpr ShortcutServices only_portal{.portal = true, .kglobalaccel = false};
  constexpr ShortcutServices only_kde{.portal = false, .kglobalaccel = true};
  constexpr ShortcutServices both{.portal = true, .kglobalaccel = true};
  const struct {
    DesktopSession session;
    ShortcutServices services;
    ShortcutMechanism expected;
  } cases[] = {
      // X11 keeps its own grab whatever runs on the bus.
      {{x11, Family::kde}, both, own_grab},
      {{wayland, Family::gnome}, only_portal, desktop_request},
      {{wayland, Family::kde}, both, desktop_request},
      {{wayland, Family::kde}, only_kde, desktop_service},
      {{wayland, Family::other}, only_kde, desktop_service},
      {{wayland, Family::kde}, none, by_hand},
      // desktop_service left running by a KDE application gets no keys there.
      {{wayland, Family::gnome}, only_kde, desktop_settings},
      {{wayland, Family::sway}, only_kde, compositor_config},
      {{wayland, Family::sway}, none, compositor_config},
  };
  for (const auto& c : cases) {
    // Scoped enumerators have no stream output of their own, so they are printed as numbers.
    EXPECT_EQ(shortcut_mechanism(c.session, c.services), c.expected)
        << static_cast<int>(c.session.server) << "/" << static_cast<int>(c.session.family) << " "
        << c.services.portal << c.services.kglobalaccel;
  }
}

// One accelerator is written in four notations, and an unusable one is refused by all four.
// Modifiers come out in an order fixed by the notation, not by the input: "Shift+Super+Alt+F12"
// gives "Mod4+Mod1+Shift+F12" for sway but "ALT+SHIFT+LOGO+F12" for the portal. Refused are an
// empty string, a repeated or unknown modifier, a lower-case letter, a missing key and function
// keys past F24.
TEST(DesktopSessionTest, AcceleratorsInTheDesktopsForms) {
  const struct {
    const char* accelerator;
    std::optional<std::string> sway;
    std::optional<std::string> gnome;
    std::optional<std::string> portal;
    // Modifier bits are combined with the key's code. For F12 with Shift, Alt and Meta,
    // 0x02000000, 0x08000000 and 0x10000000 make 0x1A000000, and the key is 0x01000030 + 11 =
    // 0x0100003B.
    std::optional<int> qt;
  } cases[] = {
      // Qt: Shift 0x02000000, Control 0x04000000, Alt 0x08000000, Meta
      // 0x10000000; letters and digits are their upper-case ASCII codes,
      // Key_F1 is 0x01000030, Key_Space 0x20.
      {"CommandOrControl+Shift+L", "bindsym Ctrl+Shift+l exec tobrin --capture",
       "<Control><Shift>l", "CTRL+SHIFT+l", 0x06000000 | 'L'},
      {"Shift+Super+Alt+F12", "bindsym Mod4+Mod1+Shift+F12 exec tobrin --capture",
       "<Super><Alt><Shift>F12", "ALT+SHIFT+LOGO+F12", 0x1A000000 | 0x0100003B},
      {"Alt+Space", "bindsym Mod1+space exec tobrin --capture", "<Alt>space", "ALT+space",
       0x08000000 | 0x20},
      {"Control+7", "bindsym Ctrl+7 exec tobrin --capture", "<Control>7", "CTRL+7",
       0x04000000 | '7'},
      {"Super+F1", "bindsym Mod4+F1 exec tobrin --capture", "<Super>F1", "LOGO+F1",
       0x10000000 | 0x01000030},
      {"Control+Alt+F24", "bindsym Ctrl+Mod1+F24 exec tobrin --capture", "<Control><Alt>F24",
       "CTRL+ALT+F24", 0x0C000000 | 0x01000047},
      {"Control+Z", "bindsym Ctrl+z exec tobrin --capture", "<Control>z", "CTRL+z",
       0x04000000 | 'Z'},
      {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Control+Control+L", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Control+F25", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Control+l", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Hyper+L", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Control+", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Sway's line holds the command to run as well as the keys, so this form alone takes one.
    EXPECT_EQ(sway_binding(c.accelerator, "tobrin --capture"), c.sway) << c.accelerator;
    EXPECT_EQ(gnome_binding(c.accelerator), c.gnome) << c.accelerator;
    EXPECT_EQ(portal_trigger(c.accelerator), c.portal) << c.accelerator;
    EXPECT_EQ(qt_key_code(c.accelerator), c.qt) << c.accelerator;
  }
}

// Reading is more lenient than writing: <Control>, <Ctrl> and <Primary> mean the same, and tags
// and letters may be in either case. The result has one fixed modifier order, so
// "<Shift><Super>F12" becomes "Super+Shift+F12". A key without a modifier, or with Shift alone, is
// refused, as are keys and modifiers that the accelerators don't have.
TEST(DesktopSessionTest, GnomeBindingsReadBackAsTheAcceleratorsThePageMakes) {
  const struct {
    const char* binding;
    std::optional<std::string> accelerator;
  } cases[] = {
      {"<Control><Shift>l", "CommandOrControl+Shift+L"},
      {"<Primary><Alt>k", "CommandOrControl+Alt+K"},  // GNOME's settings write <Primary>
      {"<Shift><Super>F12", "Super+Shift+F12"},
      {"<Alt>space", "Alt+Space"},
      {"<Ctrl>7", "CommandOrControl+7"},
      {"<control><shift>L", "CommandOrControl+Shift+L"},
      {"", std::nullopt},  // the user cleared the keys
      {"l", std::nullopt},
      {"<Shift>l", std::nullopt},
      {"<Control>comma", std::nullopt},
      {"<Hyper>l", std::nullopt},
      {"<Control>F25", std::nullopt},
      {"<Control>", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accelerator_from_gnome(c.binding), c.accelerator) << c.binding;
  }
  // What the program writes reads back unchanged.
  for (const char* accelerator : {"CommandOrControl+Shift+L", "Super+Alt+Shift+F1", "Alt+Space"}) {
    // The samples use "CommandOrControl" and the fixed modifier order because the trip back yields
    // just that: "Control+L" would be written as "<Control>l" and return as "CommandOrControl+L".
    // The dereference needs accelerators that gnome_binding can write.
    EXPECT_EQ(accelerator_from_gnome(*gnome_binding(accelerator)), accelerator);
  }
}

}  // namespace
}  // namespace tobrin::platform
