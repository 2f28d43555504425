// The tray icon as an XEmbed status icon (GtkStatusIcon): button, state and
// the icon's geometry for every press and release.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform/linux/tray/tray.h"

namespace tobrin::platform {

class StatusIconTray final : public Tray {
 public:
  explicit StatusIconTray(TrayHandlers handlers);
  ~StatusIconTray() override;
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;
  StatusIconTray(StatusIconTray&&) = delete;
  StatusIconTray& operator=(StatusIconTray&&) = delete;

  std::string_view kind() const override { return "status-icon"; }
  void set_color_scheme(desktop::ColorScheme scheme) override;
  bool embedded() const;
  // The icon's rectangle in device pixels, once it sits in a tray.
  std::optional<geometry::PixelRect> icon_area() const;

 private:
  void on_button(const GdkEventButton& event);
  void update_image();

  std::optional<PanelShade> told_;  // the desktop's style, once told
  ObjectPtr<GObject> icon_;         // GtkStatusIcon, deprecated in GTK 3 but the only XEmbed icon
};

}  // namespace tobrin::platform
