// Where the portable core meets the Linux desktop: the handlers `run`
// registers and the setup step, built over the desktop's platform parts.
#pragma once

#include <tl/expected.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "app/linux_desktop.h"
#include "core/commands/command_surface.h"
#include "platform/hotkeys.h"
#include "platform/linux/gtk_window_shell.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/tray_menu.h"
#include "platform/tray_event.h"

namespace tobrin::app {

struct CoreHooks {
  // The setup step, run on the main thread before the loop starts. It creates
  // the panel window and the tray icon through the desktop
  // (create_panel_window(), create_tray() with toggle_panel and the menu
  // handler below). An error stops the start.
  std::function<tl::expected<void, std::string>()> setup_step;
  // The running copy's answer to a later launch (show_settings_window).
  std::function<void(const platform::InstanceMessage& launch)> on_second_instance;
  // Every registered shortcut's press and release.
  platform::HotkeyHandler on_shortcut_event;
  // Tray icon events and the tray menu; the setup step passes them to create_tray().
  std::function<void(const platform::TrayEvent& event)> toggle_panel;
  platform::MenuHandler on_menu_item;
  // The window rules (close of settings, focus lost by popup and panel).
  platform::WindowEventHandler on_window_event;
  // The commands the pages call, granted by window label; must outlive the loop.
  commands::CommandSurface* command_surface = nullptr;
};

// Builds the core over `desktop`. Everything it creates lives as long as the
// process (the hooks hold it).
CoreHooks wire_core(LinuxDesktop& desktop);

}  // namespace tobrin::app
