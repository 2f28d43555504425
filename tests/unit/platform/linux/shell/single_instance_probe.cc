// A launch of the program as far as the single-instance guard sees it:
//   single_instance_probe <folder> <hold ms> <report file> <arg>
// Writes "running" or "handed <arg>" to its report file; the running copy
// then stays for <hold ms> and appends "got <arg>" for every later launch.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/linux/shell/single_instance.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    return 2;
  }
  const std::string report = argv[3];
  tobrin::platform::InstanceMessage message{{argv[4]}, "/"};
  auto claimed = tobrin::platform::SingleInstanceGuard::claim(argv[1], message);
  if (!claimed) {
    std::ofstream(report, std::ios::app) << "error " << claimed.error() << "\n";
    return 1;
  }
  if (!*claimed) {
    std::ofstream(report, std::ios::app) << "handed " << argv[4] << "\n";
    return 0;
  }
  std::ofstream(report, std::ios::app) << "running\n";
  (*claimed)->listen([&report](tobrin::platform::InstanceMessage got) {
    std::ofstream(report, std::ios::app)
        << "got " << got.args.at(0) << " in " << got.working_directory << "\n";
  });
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<guint>(std::stoi(argv[2])),
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
