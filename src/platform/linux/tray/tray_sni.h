// The tray icon as a StatusNotifierItem on the session bus. Activate(x, y)
// is a left press at that point; ContextMenu(x, y) opens the menu there, and
// the same menu is exported at `Menu` over the D-Bus menu protocol for hosts
// that draw it themselves. The item registers with every watcher that
// appears, also one that starts after the program.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/tray/tray.h"

namespace tobrin::platform {

inline constexpr const char* status_notifier_watcher_name = "org.kde.StatusNotifierWatcher";

inline constexpr const char* status_notifier_menu_path = "/MenuBar";

// Whether a StatusNotifierWatcher owns its name on the session bus.
bool status_notifier_watcher_present();

// The themed icon the item names: the program's symbolic icon, when
// `theme` has it (an installed program); otherwise "" and hosts draw the
// pixmaps. The item asks the default theme.
std::string tray_icon_name(GtkIconTheme* theme);

class StatusNotifierTray final : public Tray {
 public:
  static tl::expected<std::unique_ptr<StatusNotifierTray>, std::string> create(
      TrayHandlers handlers);
  ~StatusNotifierTray() override;
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;
  StatusNotifierTray(StatusNotifierTray&&) = delete;
  StatusNotifierTray& operator=(StatusNotifierTray&&) = delete;

  std::string_view kind() const override { return "status-notifier-item"; }
  void set_color_scheme(desktop::ColorScheme scheme) override;
  // The bus name the item is registered under.
  const std::string& bus_name() const { return bus_name_; }
  // Called with true when a watcher appears (after the item asked it to
  // register) and with false when it goes.
  void on_watcher_change(std::function<void(bool present)> callback) {
    on_watcher_ = std::move(callback);
  }
  bool watcher_present() const { return watcher_present_; }

 private:
  StatusNotifierTray(TrayHandlers handlers, ObjectPtr<GDBusConnection> bus);
  tl::expected<void, std::string> export_item();
  void register_with_watcher();
  void follow_theme();

  static void on_method_call(GDBusConnection* bus, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_get_property(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer data);

  ObjectPtr<GDBusConnection> bus_;
  std::string bus_name_;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  ObjectPtr<GObject> menu_server_;  // DbusmenuServer
  PanelShade shade_;
  std::optional<PanelShade> told_;  // the desktop's style, once told
  std::function<void(bool present)> on_watcher_;
  bool name_owned_ = false;
  bool watcher_present_ = false;
};

}  // namespace tobrin::platform
