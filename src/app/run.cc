#include "app/run.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/desktop/launch_request.h"
#include "core/ports/window_shell.h"
#include "platform/linux/shell/login_item_xdg.h"
#include "platform/linux/shell/single_instance.h"
#include "platform/linux/web/gl_drivers.h"
#include "platform/linux/web/web_module.h"
#include "tobrin/build_config.h"

namespace tobrin::app {
namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "error while building Tobrin: %s\n", why.c_str());
  return 1;
}

platform::InstanceMessage this_launch(int argc, char** argv) {
  platform::InstanceMessage launch;
  launch.args.assign(argv, argv + argc);
  std::error_code error;
  launch.working_directory = std::filesystem::current_path(error).string();
  return launch;
}

}  // namespace

int run(int argc, char** argv, platform::EmbeddedFiles pages) {
  // Before anything else: a later launch only calls the running copy.
  const auto folder = platform::instance_directory(build::bundle_id);
  if (!folder) {
    return fail("no folder for the single-instance lock");
  }
  auto claimed = platform::SingleInstanceGuard::claim(*folder, this_launch(argc, argv));
  if (!claimed) {
    return fail(claimed.error());
  }
  if (*claimed == nullptr) {
    return 0;
  }
  std::unique_ptr<platform::SingleInstanceGuard> guard = std::move(*claimed);
  // Only looked for here; WebKit is loaded once the tray and the shortcut
  // are up.
  const auto executable = platform::running_executable();
  if (!executable) {
    return fail("cannot read the program's own path");
  }
  auto web_module = platform::find_web_module(*executable);
  if (!web_module) {
    return fail(web_module.error());
  }

  platform::keep_gl_drivers_out();
  // The capture threads use Xlib beside GTK's own connection.
  XInitThreads();
  // The shortcut, the clipboard and the focus rules speak X11: on a Wayland
  // session the program runs under XWayland.
  gdk_set_allowed_backends("x11");
  g_set_prgname("tobrin");
  if (gtk_init_check(&argc, &argv) == FALSE) {
    return fail("cannot open the display");
  }
  g_set_application_name(std::string(build::product_name).c_str());
  gtk_window_set_default_icon_name(build::bundle_id.data());
  Program program(pages, build::development_build,
                  [module = *web_module](const platform::PageViewsOptions& options) {
                    return platform::open_web_module(module, options);
                  });
  guard->listen([&program](const platform::InstanceMessage& launch) {
    program.on_second_instance(launch.args);
  });
  if (auto ready = program.start(); !ready) {
    return fail(ready.error());
  }
  const std::vector<std::string> args(argv, argv + argc);
  if (desktop::launch_request(args) == desktop::LaunchRequest::capture) {
    // The card page must hear the "popup:open" the capture ends with.
    program.shell().when_page_loaded(ports::WindowId::popup, [&program] { program.capture_now(); });
  }
  const int status = program.shell().run();
  if (program.page_views_error()) {
    return fail(*program.page_views_error());
  }
  return status;
}

}  // namespace tobrin::app
