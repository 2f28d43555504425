// The tray icon as a StatusNotifierItem on the session bus. Activate(x, y)
// is a left press at that point; ContextMenu(x, y) opens the menu there.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/linux/tray.h"

namespace tobrin::platform {

inline constexpr const char* status_notifier_watcher_name = "org.kde.StatusNotifierWatcher";

// Whether a StatusNotifierWatcher owns its name on the session bus.
bool status_notifier_watcher_present();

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
  // The bus name the item is registered under.
  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierTray(TrayHandlers handlers, GDBusConnection* bus);
  tl::expected<void, std::string> export_item();
  void register_with_watcher();

  static void on_method_call(GDBusConnection* bus, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_get_property(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer data);

  GDBusConnection* bus_;
  std::string bus_name_;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  PanelShade shade_;
  bool name_owned_ = false;
  bool watcher_present_ = false;
};

}  // namespace tobrin::platform
