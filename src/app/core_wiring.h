// Where the portable core meets the Linux desktop: the parts the core needs
// beside the windows (task runtime, secret store, selection readers, the
// services entry on the bus), the setup step, and the handlers `run` routes
// the desktop's events to.
#pragma once

#include <tl/expected.hpp>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/linux_desktop.h"
#include "core/capture/services_entry.h"
#include "core/commands/app_commands.h"
#include "core/desktop/app.h"
#include "core/runtime/task_runtime.h"
#include "platform/linux/atspi_reader.h"
#include "platform/linux/clipboard_copier_linux.h"
#include "platform/linux/services_dbus.h"
#include "platform/linux/session_store_secret.h"
#include "platform/linux/window_shell_gtk.h"
#include "platform/linux/workspace_linux.h"

namespace tobrin::app {

class DesktopCore {
 public:
  // Builds the parts over `desktop`, which must outlive this object.
  explicit DesktopCore(LinuxDesktop& desktop);
  // Ends the core in reverse order: commands, App (waits for its background
  // work), the bus entry, the store, the runtime.
  ~DesktopCore();
  DesktopCore(const DesktopCore&) = delete;
  DesktopCore& operator=(const DesktopCore&) = delete;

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
  // Close requests of the settings window, focus lost by popup and panel.
  void on_window_event(std::string_view label, platform::WindowEvent event);

 private:
  LinuxDesktop& desktop_;
  runtime::TaskRuntime runtime_;
  platform::SecretSessionStore store_;
  platform::LinuxWorkspace workspace_;
  platform::AtspiAccessibilityReader accessibility_;
  platform::LinuxClipboardDesktop clipboard_;
  capture::ServicesEntry services_;
  std::unique_ptr<platform::DbusServicesEntry> services_bus_;
  std::unique_ptr<desktop::App> app_;
  std::unique_ptr<commands::AppCommands> commands_;
};

}  // namespace tobrin::app
