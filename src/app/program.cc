/*
 * Builds the whole desktop program in one object and joins its Linux parts to the core. The
 * constructor hands the shell callbacks that look at app_ when they run, so they can be installed
 * long before the App exists. start() then makes the tray icon, the appearance follower and the
 * bus entry, runs the setup step, and fills app_ and commands_ last. Desktop events that arrive
 * while app_ is null are dropped or get a default answer, and the destructor brings that state
 * back before the parts themselves go.
 */
#include "app/program.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "core/desktop/app_config.h"
#include "core/desktop/launch_request.h"
#include "core/desktop/panel_window.h"
#include "core/desktop/settings_window.h"
#include "core/desktop/setup.h"
#include "core/desktop/shortcut.h"
#include "core/desktop/shortcut_chain.h"
#include "core/desktop/tray_menu.h"
#include "core/desktop/window_events.h"
#include "core/desktop/window_rules.h"
#include "core/ports/app_dirs.h"
#include "platform/linux/base/session_kind_linux.h"
#include "platform/linux/capture/terminal_windows.h"
#include "platform/linux/rules/press_time.h"
#include "platform/linux/shortcut/hotkeys_launch.h"
#include "platform/linux/shortcut/shortcut_ways.h"
#include "tobrin/build_config.h"

namespace tobrin::app {
namespace {

// In a Wayland session the desktop carries the shortcut: the ways it may,
// tried in the order the core gives, each one that fails to bind giving
// way to the next.
std::unique_ptr<desktop::ShortcutChain> wayland_shortcut(const platform::DesktopSession& session) {
  if (session.server != platform::DisplayServer::wayland) {
    return nullptr;
  }
  const platform::ObjectPtr<GDBusConnection> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  const auto executable = platform::running_executable();
  // Shared with the callback below, which the chain calls after this function has returned; the
  // ways live as long as that callback does.
  auto ways = std::make_shared<platform::ShortcutWays>(
      bus.get(),
      platform::ShortcutWaysOptions{
          .portal = {.app_id = std::string(build::bundle_id),
                     .description = "Add the selected word to " + std::string(build::product_name),
                     .call_timeout = std::chrono::seconds(5),
                     .bind_timeout = std::chrono::seconds(60),
                     .start_portal = true},
          .kde = {.component = "tobrin",
                  .component_name = std::string(build::product_name),
                  .action = "capture",
                  .action_name = "Add the selected word",
                  .call_timeout = std::chrono::seconds(5)},
          .capture_command = platform::capture_command_line(executable ? executable->string()
                                                                       : std::string("tobrin")),
          .gnome_id = std::string(build::bundle_id),
          .gnome_name = std::string(build::product_name) + ": add the selected word"});
  // Nothing is opened here: the chain gets the order and asks for one mechanism at a time.
  return std::make_unique<desktop::ShortcutChain>(
      platform::shortcut_order(session),
      [ways](ports::ShortcutMechanism mechanism) { return ways->open(mechanism); });
}

}  // namespace

// Members are built in header order, not in the order of need: app_, page_views_error_ and
// clipboard_ come after the parts whose callbacks use them. Those callbacks may therefore run only
// after construction. session_ comes first because the login item's neighbours, the shell and the
// clipboard read it.
Program::Program(platform::EmbeddedFiles pages, bool development_build,
                 platform::PageViewsMaker make_page_views)
    : session_(platform::current_desktop_session()),
      login_item_(platform::autostart_directory(), platform::running_executable(),
                  std::string(build::bundle_id), development_build),
      wayland_hotkeys_(wayland_shortcut(session_)),
      shell_(platform::GtkWindowShellOptions{
          .pages = pages,
          .make_page_views = std::move(make_page_views),
          // Without pages the program can do nothing: it ends, saying why.
          .on_page_views_failed =
              [this](const std::string& error) {
                // Kept before the exit is asked for, so whoever ran the main loop can read the
                // reason through page_views_error() once it ends.
                page_views_error_ = error;
                shell_.request_exit(1);
              },
          .developer_extras = development_build,
          .window_rules = desktop::window_rules,
          .on_window_event =
              [this](ports::WindowId window, ports::WindowEvent event) {
                if (app_) {
                  desktop::on_window_event(*app_, window, event);
                }
              },
          .press_time =
              [this](std::uint32_t now) {
                return platform::card_user_time(x11_hotkeys_.last_press_time(), now);
              },
          .pointer_readable = session_.server != platform::DisplayServer::wayland,
          .dropped_page_time_left =
              [this](std::chrono::milliseconds hidden_for) {
                // Without an App there are no settings to ask, so the fixed keeping time applies,
                // and the callback below reports the page as not in use.
                return app_ ? desktop::settings_page_time_left(*app_, hidden_for)
                            : desktop::settings_page_kept_hidden;
              },
          .dropped_page_in_use = [this] { return app_ && desktop::settings_page_in_use(*app_); }}),
      events_(shell_),
      keeper_(shell_, desktop::PageProcessBudget{}),
      store_(build::api_origin),
      workspace_(&accessibility_, [this] { return clipboard_.activated_wayland_app_id(); }),
      clipboard_(session_.server, &accessibility_),
      services_(workspace_) {}

Program::~Program() {
  // The shell outlives commands_, so its pointer to them is cleared first.
  shell_.set_command_surface(nullptr);
  commands_.reset();
  // reset() empties the pointer before it deletes the App, so a callback that runs while the App
  // waits for its work already finds none.
  app_.reset();
  services_bus_.reset();
}

ports::Hotkeys& Program::hotkeys() {
  // The chain exists exactly when the session is a Wayland one, so this test also tells the two
  // kinds of session apart.
  if (wayland_hotkeys_) {
    return *wayland_hotkeys_;
  }
  return x11_hotkeys_;
}

ports::DesktopShortcut& Program::desktop_shortcut() {
  if (wayland_hotkeys_) {
    return *wayland_hotkeys_;
  }
  return no_desktop_shortcut_;
}

// An early return undoes nothing: the parts already made stay until the destructor runs, and the
// tests on tray_ and appearance_follower_ keep those two from being made twice.
tl::expected<void, std::string> Program::start() {
  const auto settings_directory = ports::settings_directory(build::bundle_id);
  if (!settings_directory) {
    return tl::unexpected(std::string("no folder for the settings"));
  }
  // The tray icon first: the web views come after the main loop runs, and a
  // click before the setup step ends finds no App and does nothing.
  if (!tray_) {
    auto tray = platform::DesktopTray::create({.on_event =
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
    tray_ = std::move(*tray);
  }
  if (!appearance_follower_) {
    // The follower is built on *appearance_, so appearance_ is made first and is also declared
    // first, which lets it outlive the follower.
    appearance_ = std::make_unique<platform::DesktopAppearance>();
    appearance_follower_ = std::make_unique<desktop::AppearanceFollower>(*appearance_);
    // The callback uses tray_ without a test, so following must not begin before the tray icon
    // exists.
    appearance_follower_->follow([this](desktop::ColorScheme scheme) {
      shell_.set_color_scheme(desktop::color_scheme_name(scheme));
      tray_->set_color_scheme(scheme);
    });
  }
  // Text handed in through the bus before the App exists is dropped by the
  // entry itself, so the name can be taken first.
  services_bus_ = std::make_unique<platform::DbusServicesEntry>(services_);

  desktop::AppConfig config = desktop::AppConfig::from_build();
  config.centre_card_without_anchor = session_.server == platform::DisplayServer::wayland;
  // On Wayland the copy rules also ask for a known window before a keystroke is sent; on X11 that
  // demand is off.
  config.copy_rules = {
      .terminals = platform::terminal_windows(),
      .keystroke_needs_known_window = session_.server == platform::DisplayServer::wayland};
  // The setup step gets references to members of this object, and the App built from them is
  // destroyed before they are.
  auto made = desktop::run_setup_step(
      {.config = std::move(config),
       .platform = {shell_, events_, url_opener_, hotkeys(), desktop_shortcut(), login_item_,
                    workspace_, accessibility_.desktop(), clipboard_},
       .runtime = runtime_,
       .session_store = store_,
       .settings_directory = *settings_directory,
       .services = &services_});
  if (!made) {
    return tl::unexpected(made.error());
  }
  // From here on tray clicks and window events reach the core. The commands need the App, and the
  // shell needs the commands, which fixes the order of these three lines.
  app_ = std::move(*made);
  commands_ = std::make_unique<commands::AppCommands>(*app_);
  shell_.set_command_surface(commands_.get());

  // A failure here still fails the start, although app_ is already filled by then.
  if (auto panel = shell_.create_panel_window(); !panel) {
    return tl::unexpected(panel.error());
  }
  return {};
}

void Program::on_second_instance(std::span<const std::string> args) {
  if (app_) {
    desktop::on_launch_request(*app_, desktop::launch_request(args));
  }
}

desktop::PressStepLog* Program::watch_press_steps() {
  // The log hangs on the App, so a call before start() has succeeded gets null and makes nothing;
  // a later call can still succeed.
  if (!app_ || !app_->config.development_build) {
    return nullptr;
  }
  if (!press_steps_) {
    press_steps_ = std::make_unique<desktop::PressStepLog>();
    // The release order makes the finished log visible to a thread that loads the pointer with
    // acquire. The log is made once and never replaced, so later calls return the same one.
    app_->press_steps.store(press_steps_.get(), std::memory_order_release);
  }
  return press_steps_.get();
}

void Program::capture_now() {
  // A request made before start() has succeeded is dropped, not kept for later.
  if (app_) {
    desktop::request_capture(*app_);
  }
}

}  // namespace tobrin::app
