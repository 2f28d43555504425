#include "app/run.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core_wiring.h"
#include "app/linux_desktop.h"
#include "platform/linux/single_instance.h"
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

  if (gtk_init_check(&argc, &argv) == FALSE) {
    return fail("cannot open the display");
  }
  g_set_prgname("tobrin");
  g_set_application_name(std::string(build::product_name).c_str());
  LinuxDesktop desktop(pages, build::development_build);
  CoreHooks hooks = wire_core(desktop);
  if (!hooks.setup_step || !hooks.command_surface) {
    return fail("the commands are not wired in");
  }
  guard->listen([&hooks](const platform::InstanceMessage& launch) {
    if (hooks.on_second_instance) {
      hooks.on_second_instance(launch);
    }
  });
  desktop.hotkeys().set_handler(hooks.on_shortcut_event);
  desktop.shell().set_window_event_handler(hooks.on_window_event);
  desktop.shell().set_command_surface(hooks.command_surface);
  if (auto ready = hooks.setup_step(); !ready) {
    return fail(ready.error());
  }
  return desktop.shell().run();
}

}  // namespace tobrin::app
