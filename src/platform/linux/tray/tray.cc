/*
 * Shares the menu and event report between the two kinds of tray and switches between them as the
 * desktop changes. create_tray() decides once, while DesktopTray keeps the StatusNotifierItem it
 * could create and adds the XEmbed icon while no watcher is present. The item reports watcher
 * changes to on_watcher(), and after create() at least one of item_ and icon_ is set.
 */
#include "platform/linux/tray/tray.h"

#include <algorithm>

#include "core/util/log.h"
#include "platform/linux/shell/appearance_linux.h"
#include "platform/linux/tray/tray_sni.h"
#include "platform/linux/tray/tray_status_icon.h"

namespace tobrin::platform {

// handlers_ has to be initialised first, since the menu is built with a pointer into it.
Tray::Tray(TrayHandlers handlers)
    : handlers_(std::move(handlers)), menu_(build_tray_menu(&handlers_.on_menu_item)) {}

Tray::~Tray() {
  // GTK lets go of the menu first; our own reference goes with menu_.
  gtk_widget_destroy(GTK_WIDGET(menu_.get()));
}

void Tray::report(const ports::TrayEvent& event) const {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  if (handlers_.on_event) {
    handlers_.on_event(event);
  }
}

void Tray::open_menu_at(int x, int y) const {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  GdkScreen* screen = gdk_screen_get_default();
  GdkWindow* root = gdk_screen_get_root_window(screen);
  // At scale 2 the device point (101, 40) becomes (50, 20); the division drops the remainder.
  const int scale = std::max(1, gdk_window_get_scale_factor(root));
  const GdkRectangle point{x / scale, y / scale, 1, 1};
  gtk_menu_popup_at_rect(menu_.get(), root, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
}

void Tray::open_menu_at_pointer() const {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  gtk_menu_popup_at_pointer(menu_.get(), nullptr);
}

PanelShade panel_shade() {
  AppearanceReadings readings;
  read_gtk_style(readings);
  return panel_shade(color_scheme(readings));
}

PanelShade panel_shade(desktop::ColorScheme scheme) {
  return scheme == desktop::ColorScheme::dark ? PanelShade::dark : PanelShade::light;
}

tl::expected<std::unique_ptr<Tray>, std::string> create_tray(TrayHandlers handlers) {
  if (status_notifier_watcher_present()) {
    auto item = StatusNotifierTray::create(handlers);
    if (item) {
      return std::unique_ptr<Tray>(std::move(*item));
    }
  }
  return std::unique_ptr<Tray>(std::make_unique<StatusIconTray>(std::move(handlers)));
}

}  // namespace tobrin::platform

namespace tobrin::platform {

DesktopTray::DesktopTray(TrayHandlers handlers) : handlers_(std::move(handlers)) {}

DesktopTray::~DesktopTray() = default;

tl::expected<std::unique_ptr<DesktopTray>, std::string> DesktopTray::create(TrayHandlers handlers) {
  std::unique_ptr<DesktopTray> tray(new DesktopTray(std::move(handlers)));
  const bool watcher = status_notifier_watcher_present();
  // Tried even without a watcher, so that the item can report one that starts later.
  auto item = StatusNotifierTray::create(tray->handlers_);
  if (item) {
    tray->item_ = std::move(*item);
    // The object stays at this address when the unique_ptr is moved out, so the raw pointer holds.
    tray->item_->on_watcher_change([raw = tray.get()](bool present) { raw->on_watcher(present); });
  } else {
    util::log_failure(util::LogArea::tray,
                      "no StatusNotifierItem on the session bus: " + item.error());
  }
  if (!tray->item_ || !watcher) {
    tray->icon_ = std::make_unique<StatusIconTray>(tray->handlers_);
  }
  return tray;
}

Tray& DesktopTray::current() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // While both exist the icon is the one in use, as it is there only when no watcher is.
  if (icon_) {
    return *icon_;
  }
  return *item_;
}

void DesktopTray::on_watcher(bool present) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // The call comes from item_, so current() still has a tray after the icon goes.
  if (present) {
    // A tray host that started after the program: the item takes over.
    icon_.reset();
  } else if (!icon_) {
    util::log_failure(util::LogArea::tray, "the StatusNotifierWatcher left; using the XEmbed tray");
    icon_ = std::make_unique<StatusIconTray>(handlers_);
    // A new icon missed earlier calls, so it gets the remembered scheme.
    if (scheme_) {
      icon_->set_color_scheme(*scheme_);
    }
  }
}

void DesktopTray::set_color_scheme(desktop::ColorScheme scheme) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  scheme_ = scheme;
  if (item_) {
    // Kept up to date even while the icon is in use, ready for the switch back.
    item_->set_color_scheme(scheme);
  }
  if (icon_) {
    icon_->set_color_scheme(scheme);
  }
}

}  // namespace tobrin::platform
