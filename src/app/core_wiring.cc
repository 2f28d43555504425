/*
 * Starts the portable core over the Linux parts it is given and passes the desktop's events on to
 * it. start() makes the tray icon, puts the services entry on the bus, runs the setup step and
 * only then fills app_ and commands_, after which page calls reach the core through the shell's
 * command surface. Tray clicks, later launches, capture requests and window events test app_ first
 * and are dropped while it is null.
 */
#include "app/core_wiring.h"

#include <utility>

#include "core/desktop/app_config.h"
#include "core/desktop/focus_rules.h"
#include "core/desktop/launch_request.h"
#include "core/desktop/panel_window.h"
#include "core/desktop/settings_window.h"
#include "core/desktop/setup.h"
#include "core/desktop/shortcut.h"
#include "core/desktop/tray_menu.h"
#include "core/ports/app_dirs.h"
#include "core/ports/window_shell.h"
#include "platform/linux/terminal_windows.h"
#include "tobrin/build_config.h"

namespace tobrin::app {

// Members are built in the order the header declares them, so workspace_ gets the address of
// accessibility_ before that object exists and may only keep it, not call through it, while being
// built.
DesktopCore::DesktopCore(LinuxDesktop& desktop)
    : desktop_(desktop),
      store_(build::api_origin),
      workspace_(&accessibility_),
      clipboard_(&accessibility_),
      services_(workspace_) {}

// The shell belongs to desktop_ and outlives this object, so its pointer to commands_ is taken
// back before commands_ goes. commands_ was built on *app_ and has to go before it.
DesktopCore::~DesktopCore() {
  desktop_.shell().set_command_surface(nullptr);
  commands_.reset();
  app_.reset();
  services_bus_.reset();
}

// An early return undoes nothing: what was already made stays until the destructor runs.
tl::expected<void, std::string> DesktopCore::start() {
  const auto settings_directory = ports::settings_directory(build::bundle_id);
  if (!settings_directory) {
    return tl::unexpected(std::string("no folder for the settings"));
  }
  // The tray icon first: the web views come after the main loop runs, and a
  // click before the setup step ends finds no App and does nothing.
  auto tray = desktop_.create_tray({.on_event =
                                        [this](const ports::TrayEvent& event) {
                                          if (app_) {
                                            desktop::toggle_panel(*app_, event);
                                          }
                                        },
                                    .on_menu_item =
                                        [this](std::string_view item) {
                                          if (app_) {
                                            desktop::on_menu_event(*app_, item);
                                          }
                                        }});
  if (!tray) {
    return tl::unexpected(tray.error());
  }
  // Text handed in through the bus before the App exists is dropped by the
  // entry itself, so the name can be taken first.
  services_bus_ = std::make_unique<platform::DbusServicesEntry>(services_);

  desktop::AppConfig config = desktop::AppConfig::from_build();
  config.centre_card_without_anchor = desktop_.session().server == desktop::DisplayServer::wayland;
  config.copy_rules = {.terminals = platform::terminal_windows(),
                       .server = desktop_.session().server};
  auto made = desktop::run_setup_step(
      {.config = std::move(config),
       .platform = {desktop_.shell(), desktop_.events(), desktop_.url_opener(), desktop_.hotkeys(),
                    desktop_.login_item(), workspace_, accessibility_.desktop(), clipboard_},
       .runtime = runtime_,
       .session_store = store_,
       .settings_directory = *settings_directory,
       .services = &services_});
  if (!made) {
    return tl::unexpected(made.error());
  }
  // Filled only once the whole setup step has succeeded; from here on the tray handlers act.
  app_ = std::move(*made);
  commands_ = std::make_unique<commands::AppCommands>(*app_);
  desktop_.shell().set_command_surface(commands_.get());

  if (auto panel = desktop_.create_panel_window(); !panel) {
    return tl::unexpected(panel.error());
  }
  return {};
}

void DesktopCore::on_second_instance(std::span<const std::string> args) {
  if (app_) {
    desktop::on_launch_request(*app_, desktop::launch_request(args));
  }
}

void DesktopCore::capture_now() {
  if (app_) {
    desktop::request_capture(*app_);
  }
}

void DesktopCore::on_window_event(std::string_view label, platform::WindowEvent event) {
  if (!app_) {
    return;
  }
  switch (event) {
    case platform::WindowEvent::close_requested:
      // A close request from another window is ignored here; only the settings window's goes on to
      // the core.
      if (label == ports::settings_window) {
        desktop::on_settings_close_requested(*app_);
      }
      break;
    case platform::WindowEvent::focus_lost:
      // The label goes along unfiltered, so choosing which windows react is left to the core.
      desktop::on_focus_lost(*app_, label);
      break;
    case platform::WindowEvent::focus_gained:
      break;
  }
}

}  // namespace tobrin::app
