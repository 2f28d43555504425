/*
 * Builds the Linux parts and picks what carries the global shortcut. Outside Wayland
 * desktop_shortcut() returns null and hotkeys() hands out the X11 grab; on Wayland it tries the
 * portal, then KDE's service, then a WaylandHotkeys around the command that starts a capture. The
 * choice is made once, during construction. The shell's callback ties the shortcut to the card: it
 * reads the last X11 key press whenever it is asked for the popup's user time.
 */
#include "app/linux_desktop.h"

#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "platform/linux/focus_x11.h"
#include "platform/linux/session_kind_linux.h"
#include "platform/linux/shortcut_kglobalaccel.h"
#include "platform/linux/shortcut_portal.h"
#include "tobrin/build_config.h"

namespace tobrin::app {
namespace {

// X server milliseconds after which a key press no longer counts as the
// reason the card opens (it then opens on the server's current time).
constexpr std::uint32_t press_time_validity_ms = 10'000;

// The desktop's global shortcut service where the session bus has one.
std::unique_ptr<ports::Hotkeys> shortcut_service(const desktop::DesktopSession& session) {
  const platform::ObjectPtr<GDBusConnection> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    return nullptr;
  }
  auto portal = platform::PortalHotkeys::open(
      bus.get(), {.app_id = std::string(build::bundle_id),
                  .description = "Add the selected word to " + std::string(build::product_name),
                  .call_timeout = std::chrono::seconds(5),
                  .bind_timeout = std::chrono::seconds(60)});
  if (portal) {
    return portal;
  }
  // The portal has just failed to open, so it is ruled out here and the question left is whether
  // this session would use KDE's service.
  constexpr desktop::ShortcutServices kde_only{.portal = false, .kglobalaccel = true};
  if (desktop::shortcut_mechanism(session, kde_only) == desktop::ShortcutMechanism::kglobalaccel) {
    return platform::KGlobalAccelHotkeys::open(bus.get(),
                                               {.component = "tobrin",
                                                .component_name = std::string(build::product_name),
                                                .action = "capture",
                                                .action_name = "Add the selected word",
                                                .call_timeout = std::chrono::seconds(5)});
  }
  return nullptr;
}

// What carries the shortcut in a Wayland session: the desktop's service,
// else what the desktop runs on the key press.
std::unique_ptr<ports::Hotkeys> desktop_shortcut(const desktop::DesktopSession& session) {
  if (session.server != desktop::DisplayServer::wayland) {
    return nullptr;
  }
  if (auto service = shortcut_service(session)) {
    return service;
  }
  const auto mechanism = desktop::fallback_mechanism(session);
  const auto executable = platform::running_executable();
  // If the program's own path cannot be found, the command falls back to the bare name, which
  // whatever runs it must then find by itself.
  const std::string command =
      platform::capture_command_line(executable ? executable->string() : std::string("tobrin"));
  auto gnome =
      mechanism == desktop::ShortcutMechanism::gnome_custom
          ? std::make_unique<platform::GnomeCustomShortcut>(
                build::bundle_id, std::string(build::product_name) + ": add the selected word")
          : nullptr;
  return std::make_unique<platform::WaylandHotkeys>(mechanism, command, std::move(gnome));
}

}  // namespace

// session_ is declared first because the shortcut choice and pointer_readable read it. The popup
// callback goes through shell_ itself, so it must not be called while shell_ is still being built.
LinuxDesktop::LinuxDesktop(platform::EmbeddedFiles pages, bool development_build)
    : session_(platform::current_desktop_session()),
      login_item_(platform::autostart_directory(), platform::running_executable(),
                  std::string(build::bundle_id), development_build),
      wayland_hotkeys_(desktop_shortcut(session_)),
      shell_(platform::GtkWindowShellOptions{
          .pages = pages,
          .developer_extras = development_build,
          .on_window_event = {},
          .popup_user_time = [this]() -> std::optional<std::uint32_t> {
            const auto pressed = hotkeys_.last_press_time();
            GtkWindow* popup = shell_.gtk_window(ports::popup_window);
            if (!pressed || popup == nullptr) {
              return std::nullopt;
            }
            // A press at 4,000 with the server now at 15,000 is 11,000 ms old and is dropped; one
            // at 6,000 is 9,000 ms old and is kept. Across a wrap, a press at 4,294,967,000 and a
            // clock at 704 are still 1,000 ms apart. A time of 0 skips the test and the press is
            // used as it is.
            const std::uint32_t now =
                platform::x_server_time(gtk_widget_get_window(GTK_WIDGET(popup)));
            // Unsigned arithmetic also handles the server clock wrapping.
            if (now != 0 && now - *pressed > press_time_validity_ms) {
              return std::nullopt;
            }
            return pressed;
          },
          .pointer_readable = session_.server != desktop::DisplayServer::wayland}),
      events_(shell_),
      keeper_(shell_) {}

ports::Hotkeys& LinuxDesktop::hotkeys() {
  if (wayland_hotkeys_) {
    return *wayland_hotkeys_;
  }
  return hotkeys_;
}

tl::expected<void, std::string> LinuxDesktop::create_tray(platform::TrayHandlers handlers) {
  // A second call succeeds without doing anything, so its handlers go unused; a failed call leaves
  // tray_ null and may be repeated.
  if (tray_) {
    return {};
  }
  auto created = platform::DesktopTray::create(std::move(handlers));
  if (!created) {
    return tl::unexpected(created.error());
  }
  tray_ = std::move(*created);
  return {};
}

}  // namespace tobrin::app
