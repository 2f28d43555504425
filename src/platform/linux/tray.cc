/*
 * Holds what the tray implementations share, the menu and the event report, and chooses one of
 * them. create_tray() tries the StatusNotifierItem when a watcher is present and falls back to the
 * status icon.
 */
#include "platform/linux/tray.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/linux/tray_sni.h"
#include "platform/linux/tray_status_icon.h"

namespace tobrin::platform {

// The menu gets the address of the member, not of the parameter, so handlers_ must be initialised
// first.
Tray::Tray(TrayHandlers handlers)
    : handlers_(std::move(handlers)), menu_(build_tray_menu(&handlers_.on_menu_item)) {}

Tray::~Tray() {
  gtk_widget_destroy(GTK_WIDGET(menu_));
  g_object_unref(menu_);
}

void Tray::report(const TrayEvent& event) const {
  if (handlers_.on_event) {
    handlers_.on_event(event);
  }
}

void Tray::open_menu_at(int x, int y) const {
  GdkScreen* screen = gdk_screen_get_default();
  GdkWindow* root = gdk_screen_get_root_window(screen);
  // Turns device pixels into GDK's scaled units: at scale 2, (3000, 40) becomes (1500, 20).
  const int scale = std::max(1, gdk_window_get_scale_factor(root));
  const GdkRectangle point{x / scale, y / scale, 1, 1};
  gtk_menu_popup_at_rect(menu_, root, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
}

void Tray::open_menu_at_pointer() const {
  gtk_menu_popup_at_pointer(menu_, nullptr);
}

PanelShade panel_shade() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  // g_object_get() returns a copy that has to be freed, and it can be null when no theme name is
  // set.
  std::string name = theme != nullptr ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The theme's shade; an XEmbed tray that announces its colours overrides it.
  if (prefer_dark != FALSE || name.find("dark") != std::string::npos) {
    return PanelShade::dark;
  }
  return PanelShade::light;
}

tl::expected<std::unique_ptr<Tray>, std::string> create_tray(TrayHandlers handlers) {
  if (status_notifier_watcher_present()) {
    // Not moved, because the fallback below still needs the handlers.
    auto item = StatusNotifierTray::create(handlers);
    if (item) {
      return std::unique_ptr<Tray>(std::move(*item));
    }
  }
  return std::unique_ptr<Tray>(std::make_unique<StatusIconTray>(std::move(handlers)));
}

}  // namespace tobrin::platform
