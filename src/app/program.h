// The desktop program: the Linux parts, the core over them, and the routing
// of the desktop's events to the core. `run` drives it; the benchmarks and
// the desktop tests build the very same thing in their own process.
//
// Construction makes the Linux parts in the order the desktop registers
// them (URL opener, login item, hotkeys, then the window shell with its
// popup and settings windows); start() is the setup step, which adds the
// tray icon, the core and the panel window. The web views come from
// `make_page_views` once the main loop runs: `tobrin` opens the web module
// then, the tests and benchmarks link WebKit in.
#pragma once

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/capture/services_entry.h"
#include "core/commands/app_commands.h"
#include "core/desktop/app.h"
#include "core/desktop/appearance.h"
#include "core/desktop/shortcut_chain.h"
#include "core/ports/desktop_shortcut.h"
#include "core/runtime/task_runtime.h"
#include "platform/linux/base/embedded_files.h"
#include "platform/linux/capture/atspi_reader.h"
#include "platform/linux/capture/clipboard_desktop_linux.h"
#include "platform/linux/capture/services_dbus.h"
#include "platform/linux/capture/workspace_linux.h"
#include "platform/linux/keyring/session_store_secret.h"
#include "platform/linux/rules/desktop_session.h"
#include "platform/linux/shell/appearance_linux.h"
#include "platform/linux/shell/event_sink_gtk.h"
#include "platform/linux/shell/login_item_xdg.h"
#include "platform/linux/shell/page_views.h"
#include "platform/linux/shell/url_opener_xdg.h"
#include "platform/linux/shell/window_shell_gtk.h"
#include "platform/linux/shortcut/hotkeys_x11.h"
#include "platform/linux/tray/tray.h"
#include "platform/linux/web/web_process_keeper.h"

namespace tobrin::app {

class Program {
 public:
  // gtk_init() must have run.
  Program(platform::EmbeddedFiles pages, bool development_build,
          platform::PageViewsMaker make_page_views);
  // Ends the core first (commands, then App, which waits for its background
  // work, then the bus entry), then the Linux parts.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The setup step, on the main thread before the loop runs: the tray icon,
  // then settings, shortcut, login item, stored session, settings window
  // when due, the panel window and the routing of page calls. An error
  // stops the start.
  tl::expected<void, std::string> start();

  // A later launch of the program, with its arguments.
  void on_second_instance(std::span<const std::string> args);
  // What a shortcut press does, asked for by the launch itself
  // (`tobrin --capture` while no copy ran).
  void capture_now();

  platform::GtkWindowShell& shell() { return shell_; }
  // The X11 grab, or in a Wayland session the desktop's own shortcut: its
  // portal, KDE's service, GNOME's custom shortcut or a compositor line.
  ports::Hotkeys& hotkeys();
  // GNOME's custom shortcut where the Wayland chain uses it.
  ports::DesktopShortcut& desktop_shortcut();
  // The tray icon the desktop shows now, or null before start().
  platform::Tray* tray() { return tray_ ? &tray_->current() : nullptr; }
  // The style the pages and the tray follow, or null before start().
  const desktop::AppearanceFollower* appearance() const { return appearance_follower_.get(); }
  platform::WebProcessKeeper& keeper() { return keeper_; }
  // In a development build, the log the steps of each press go to from now
  // on (for the card benchmark); null in a release build or before start().
  desktop::PressStepLog* watch_press_steps();
  // Why the web views could not be made, which ended the main loop.
  const std::optional<std::string>& page_views_error() const { return page_views_error_; }

 private:
  // The Linux parts.
  platform::DesktopSession session_;
  platform::XdgUrlOpener url_opener_;
  platform::XdgLoginItem login_item_;
  platform::X11Hotkeys x11_hotkeys_;
  // Wayland: the desktop's ways of carrying the shortcut, one after another
  // (desktop::ShortcutChain over platform::ShortcutWays).
  std::unique_ptr<desktop::ShortcutChain> wayland_hotkeys_;
  // X11: the desktop's settings hold no shortcut of the program's.
  ports::NoDesktopShortcut no_desktop_shortcut_;
  platform::GtkWindowShell shell_;
  platform::GtkEventSink events_;
  platform::WebProcessKeeper keeper_;
  std::unique_ptr<platform::DesktopTray> tray_;
  std::optional<std::string> page_views_error_;
  // The desktop's light or dark style, told to the pages and the tray icon.
  std::unique_ptr<platform::DesktopAppearance> appearance_;
  std::unique_ptr<desktop::AppearanceFollower> appearance_follower_;

  // The core and the parts it needs beside the windows.
  runtime::TaskRuntime runtime_;
  platform::SecretSessionStore store_;
  platform::LinuxWorkspace workspace_;
  platform::AtspiAccessibilityReader accessibility_;
  platform::LinuxClipboardDesktop clipboard_;
  capture::ServicesEntry services_;
  std::unique_ptr<platform::DbusServicesEntry> services_bus_;
  // Outlives the App, which notes into it.
  std::unique_ptr<desktop::PressStepLog> press_steps_;
  std::unique_ptr<desktop::App> app_;
  std::unique_ptr<commands::AppCommands> commands_;
};

}  // namespace tobrin::app
