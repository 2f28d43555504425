// One start of the program for the start-up figures (report_startup): the
// steps of run(), linked as `tobrin` is (GTK, the core, the tray; WebKit
// only from the web module, opened once the main loop runs). Prints the
// moment of each step in steady-clock nanoseconds, then ends:
//   main, gtk, built, started: main entered, GTK initialised, the program
//     built, the setup step done;
//   wanted, module: the first web view asked for (the web module is opened
//     then), and the module loaded (its views' maker made);
//   shortcut: the X server holds the shortcut's grab (another client's grab
//     of it is refused);
//   tray: the tray icon is embedded in the XEmbed tray;
//   pages: the pages loaded at start (card, panel, and the settings when
//     shown) are ready (their scripts ran and listen for events).
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/program.h"
#include "bench/card/main_loop.h"
#include "platform/linux/shell/single_instance.h"
#include "platform/linux/tray/tray_status_icon.h"
#include "platform/linux/web/gl_drivers.h"
#include "platform/linux/web/web_module.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
EmbeddedFiles app_page_files();
}  // namespace tobrin::platform

namespace {

using namespace tobrin;  // NOLINT(google-build-using-namespace)

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether another client holds Control+Shift+L on the root window: the X
// server refuses our own grab of it then (BadAccess).
bool shortcut_grabbed_on_server(Display* display) {
  static bool refused = false;
  refused = false;
  const auto previous = XSetErrorHandler(+[](Display*, XErrorEvent* error) -> int {
    if (error->error_code == BadAccess) {
      refused = true;
    }
    return 0;
  });
  const KeyCode key = XKeysymToKeycode(display, XK_l);
  const Window root = DefaultRootWindow(display);
  XGrabKey(display, key, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (!refused) {
    XUngrabKey(display, key, ControlMask | ShiftMask, root);
    XSync(display, False);
  }
  XSetErrorHandler(previous);
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  const long long main_at = now_ns();
  // The steps of run(), the single-instance claim first.
  const auto folder = platform::instance_directory(build::bundle_id);
  if (!folder) {
    return 1;
  }
  auto claimed =
      platform::SingleInstanceGuard::claim(*folder, {.args = {"tobrin"}, .working_directory = "/"});
  if (!claimed || *claimed == nullptr) {
    return 1;
  }
  const std::filesystem::path module = TOBRIN_WEB_MODULE_PATH;
  if (std::error_code error; !std::filesystem::is_regular_file(module, error)) {
    std::fprintf(stderr, "no web module at %s\n", module.c_str());
    return 1;
  }
  platform::keep_gl_drivers_out();
  XInitThreads();
  gdk_set_allowed_backends("x11");
  g_set_prgname("tobrin");
  if (gtk_init_check(&argc, &argv) == FALSE) {
    return 1;
  }
  g_set_application_name(std::string(build::product_name).c_str());
  gtk_window_set_default_icon_name(build::bundle_id.data());
  const long long gtk_at = now_ns();
  Display* probe = XOpenDisplay(nullptr);
  if (probe == nullptr) {
    return 1;
  }
  std::optional<long long> wanted_at;
  std::optional<long long> module_at;
  app::Program program(platform::app_page_files(), build::development_build,
                       [&](const platform::PageViewsOptions& options) {
                         wanted_at = now_ns();
                         auto views = platform::open_web_module(module, options);
                         module_at = now_ns();
                         return views;
                       });
  const long long built_at = now_ns();
  auto& shell = program.shell();
  if (auto started = program.start(); !started) {
    std::fprintf(stderr, "error while building Tobrin: %s\n", started.error().c_str());
    return 1;
  }
  const long long started_at = now_ns();
  const auto pages_loaded = [&] {
    const auto settings_shown = shell.is_visible(ports::WindowId::settings);
    return shell.page_loaded(ports::WindowId::popup) && shell.page_loaded(ports::WindowId::panel) &&
           (!settings_shown || !*settings_shown || shell.page_loaded(ports::WindowId::settings));
  };
  auto* icon = dynamic_cast<platform::StatusIconTray*>(program.tray());
  std::optional<long long> shortcut_at;
  std::optional<long long> tray_at;
  std::optional<long long> pages_at;
  bench::spin_until(
      [&] {
        if (!shortcut_at && shortcut_grabbed_on_server(probe)) {
          shortcut_at = now_ns();
        }
        if (!tray_at && icon != nullptr && icon->embedded()) {
          tray_at = now_ns();
        }
        if (!pages_at && pages_loaded()) {
          pages_at = now_ns();
        }
        return (shortcut_at && (tray_at || icon == nullptr) && pages_at) ||
               program.page_views_error();
      },
      std::chrono::seconds(30));
  XCloseDisplay(probe);
  if (program.page_views_error()) {
    std::fprintf(stderr, "error while building Tobrin: %s\n", program.page_views_error()->c_str());
  }
  std::printf("main %lld\ngtk %lld\nbuilt %lld\nstarted %lld\n", main_at, gtk_at, built_at,
              started_at);
  for (const auto& [key, at] : {std::pair{"wanted", wanted_at}, std::pair{"module", module_at},
                                std::pair{"shortcut", shortcut_at}, std::pair{"tray", tray_at},
                                std::pair{"pages", pages_at}}) {
    if (at) {
      std::printf("%s %lld\n", key, *at);
    }
  }
  std::fflush(stdout);
  return 0;
}
