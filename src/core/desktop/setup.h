// The setup step: what the program does once at launch, on the main thread,
// before the event loop runs.
//
// Wiring (the shell, src/app/):
//   1. Build the platform parts (WindowShell with the hidden "popup" and
//      "settings" windows, EventSink, UrlOpener, Hotkeys, LoginItem,
//      Workspace, AccessibilityDesktop, ClipboardDesktop), the TaskRuntime and
//      the SessionStore (entry "session " + API origin).
//   2. Find the settings folder (ports::settings_directory); when there is
//      none, report "error while building Tobrin" and end with a failure.
//   3. Call run_setup_step(). It switches to accessory mode, loads (and on a
//      first start saves) "settings.json", builds the App, installs
//      on_shortcut_event as the hotkey handler and registers the saved
//      shortcut (not waiting for the desktop's answer), applies the login-item rule, installs
//      present_capture into the services entry, reads the stored session (no network) and shows the
//      settings window when due. An error answer is fatal.
//   4. Create the "panel" window and the tray icon (fatal on failure), then
//      route: tray events → toggle_panel; menu → on_menu_event; the settings
//      window's close request → refuse it and call on_settings_close_requested;
//      focus lost → on_focus_lost; second launch → on_second_instance;
//      page calls → commands::AppCommands::invoke (hand each reply to the
//      main thread before touching WebKit); events from the EventSink → every
//      page. Destroy the App before the runtime and the store.
#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "core/capture/services_entry.h"
#include "core/desktop/app.h"

namespace tobrin::desktop {

struct SetupParts {
  AppConfig config;
  PlatformParts platform;
  runtime::TaskRuntime& runtime;
  ports::SessionStore& session_store;
  std::filesystem::path settings_directory;
  // The services entry to hand present_capture to; none to skip.
  capture::ServicesEntry* services = nullptr;
  SteadyNow now = &std::chrono::steady_clock::now;
};

// The App, or the text of a fatal failure (the first save of the settings).
tl::expected<std::unique_ptr<App>, std::string> run_setup_step(SetupParts parts);

// The login item follows `on`; failures are ignored. (The LoginItem
// implementation itself refuses to add an entry in a development build.)
void apply_login_item(App& app, bool on);

}  // namespace tobrin::desktop
