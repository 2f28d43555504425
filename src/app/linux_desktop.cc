#include "app/linux_desktop.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/linux/x11_focus.h"
#include "tobrin/build_config.h"

namespace tobrin::app {
namespace {

// X server milliseconds after which a key press no longer counts as the
// reason the card opens (it then opens on the server's current time).
constexpr std::uint32_t press_time_validity_ms = 10'000;

}  // namespace

LinuxDesktop::LinuxDesktop(platform::EmbeddedFiles pages, bool development_build)
    : login_item_(platform::autostart_directory(), platform::running_executable(),
                  std::string(build::bundle_id), development_build),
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
            const std::uint32_t now =
                platform::x_server_time(gtk_widget_get_window(GTK_WIDGET(popup)));
            // Unsigned arithmetic also handles the server clock wrapping.
            if (now != 0 && now - *pressed > press_time_validity_ms) {
              return std::nullopt;
            }
            return pressed;
          }}),
      events_(shell_) {}

tl::expected<void, std::string> LinuxDesktop::create_tray(platform::TrayHandlers handlers) {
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
