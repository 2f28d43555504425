// The tray icon with its menu: a StatusNotifierItem on the session bus where
// a StatusNotifierWatcher runs, an XEmbed status icon otherwise. DesktopTray
// moves from the one to the other when a watcher starts or ends later.
// Main thread.
#pragma once

#include <gtk/gtk.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/appearance.h"
#include "core/ports/tray_event.h"
#include "core/util/thread_checker.h"
#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/tray/tray_image.h"
#include "platform/linux/tray/tray_menu.h"

namespace tobrin::platform {

struct TrayHandlers {
  std::function<void(const ports::TrayEvent& event)> on_event;  // toggle_panel
  MenuHandler on_menu_item;
};

class Tray {
 public:
  explicit Tray(TrayHandlers handlers);
  virtual ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  Tray(Tray&&) = delete;
  Tray& operator=(Tray&&) = delete;

  // "status-notifier-item" or "status-icon".
  virtual std::string_view kind() const = 0;
  GtkMenu* menu() const { return menu_.get(); }
  // The desktop's style, from now on over GTK's theme.
  virtual void set_color_scheme(desktop::ColorScheme scheme) = 0;

 protected:
  void report(const ports::TrayEvent& event) const;
  // Opens the menu with its top-left corner at a point in device pixels.
  void open_menu_at(int x, int y) const;
  void open_menu_at_pointer() const;

 private:
  TrayHandlers handlers_;
  ObjectPtr<GtkMenu> menu_;
  util::ThreadChecker main_thread_;
};

inline constexpr std::string_view tooltip_text = "Tobrin";

// The shade of panel the icon sits on, as far as GTK's theme tells; the
// icon's until the program tells it the desktop's style.
PanelShade panel_shade();

// The panel a style's icon is drawn for: light ink in the dark style.
PanelShade panel_shade(desktop::ColorScheme scheme);

// Creates the tray icon; fails when neither kind can be created.
tl::expected<std::unique_ptr<Tray>, std::string> create_tray(TrayHandlers handlers);

class StatusNotifierTray;
class StatusIconTray;

// The program's tray icon for its whole run. The StatusNotifierItem stays
// exported and registers with every watcher that appears; while no watcher
// runs, an XEmbed icon stands in.
class DesktopTray {
 public:
  static tl::expected<std::unique_ptr<DesktopTray>, std::string> create(TrayHandlers handlers);
  ~DesktopTray();
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;
  DesktopTray(DesktopTray&&) = delete;
  DesktopTray& operator=(DesktopTray&&) = delete;

  // The icon the desktop shows now (the item when a watcher runs).
  Tray& current();
  StatusNotifierTray* item() { return item_.get(); }
  StatusIconTray* status_icon() { return icon_.get(); }
  // Both kinds follow the desktop's style, also an icon made later.
  void set_color_scheme(desktop::ColorScheme scheme);

 private:
  explicit DesktopTray(TrayHandlers handlers);
  void on_watcher(bool present);

  TrayHandlers handlers_;
  util::ThreadChecker main_thread_;
  std::unique_ptr<StatusNotifierTray> item_;
  std::unique_ptr<StatusIconTray> icon_;
  std::optional<desktop::ColorScheme> scheme_;
};

}  // namespace tobrin::platform
