// The Linux parts of the desktop program, created in the order `run`
// registers them: URL opener, login item, hotkeys, then the window shell
// with its popup and settings windows. The setup step adds the panel window
// and the tray icon.
#pragma once

#include <memory>

#include "core/desktop/desktop_session.h"
#include "platform/linux/embedded_files.h"
#include "platform/linux/event_sink_webkit.h"
#include "platform/linux/hotkeys_wayland.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/login_item_xdg.h"
#include "platform/linux/tray.h"
#include "platform/linux/url_opener_xdg.h"
#include "platform/linux/web_process_keeper.h"
#include "platform/linux/window_shell_gtk.h"

namespace tobrin::app {

class LinuxDesktop {
 public:
  // gtk_init() must have run.
  LinuxDesktop(platform::EmbeddedFiles pages, bool development_build);

  platform::GtkWindowShell& shell() { return shell_; }
  ports::EventSink& events() { return events_; }
  ports::UrlOpener& url_opener() { return url_opener_; }
  ports::LoginItem& login_item() { return login_item_; }
  // The X11 grab, or in a Wayland session the desktop's own shortcut: its
  // portal, KDE's service, GNOME's custom shortcut or a compositor line.
  ports::Hotkeys& hotkeys();
  const desktop::DesktopSession& session() const { return session_; }
  platform::WebProcessKeeper& keeper() { return keeper_; }

  // Setup step: the hidden panel window.
  ports::WindowResult create_panel_window() { return shell_.create_panel_window(); }
  // Setup step: the tray icon with its menu; once.
  tl::expected<void, std::string> create_tray(platform::TrayHandlers handlers);
  // The tray icon the desktop shows now, or null before create_tray.
  platform::Tray* tray() { return tray_ ? &tray_->current() : nullptr; }

 private:
  desktop::DesktopSession session_;
  platform::XdgUrlOpener url_opener_;
  platform::XdgLoginItem login_item_;
  platform::X11Hotkeys hotkeys_;
  // Wayland: the desktop's shortcut service (portal, KDE) or WaylandHotkeys.
  std::unique_ptr<ports::Hotkeys> wayland_hotkeys_;
  platform::GtkWindowShell shell_;
  platform::WebKitEventSink events_;
  platform::WebProcessKeeper keeper_;
  std::unique_ptr<platform::DesktopTray> tray_;
};

}  // namespace tobrin::app
