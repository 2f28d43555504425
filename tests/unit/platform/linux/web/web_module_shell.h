// A window shell whose views come from the web module, as the program makes
// them, for the tests that link no WebKit themselves.
#pragma once

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop/window_rules.h"
#include "core/ports/window_shell.h"
#include "platform/linux/shell/window_shell_gtk.h"
#include "platform/linux/web/web_module.h"

namespace tobrin::platform {
// The program's pages, compiled in.
EmbeddedFiles app_page_files();

namespace test {

// The shell's views from TOBRIN_WEB_MODULE_PATH; a failure to make them
// lands in `failed`, which must outlive the shell.
inline std::unique_ptr<GtkWindowShell> web_module_shell(std::optional<std::string>& failed) {
  GtkWindowShellOptions options;
  options.pages = app_page_files();
  options.window_rules = desktop::window_rules;
  options.make_page_views = [](const PageViewsOptions& given) {
    return open_web_module(TOBRIN_WEB_MODULE_PATH, given);
  };
  options.on_page_views_failed = [&failed](const std::string& error) { failed = error; };
  return std::make_unique<GtkWindowShell>(std::move(options));
}

// Runs the main loop until `window`'s page loaded, the views failed or 20 s
// passed; whether the page loaded.
inline bool wait_for_page(GtkWindowShell& shell, ports::WindowId window,
                          const std::optional<std::string>& failed) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!shell.page_loaded(window) && !failed && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return shell.page_loaded(window);
}

}  // namespace test
}  // namespace tobrin::platform
