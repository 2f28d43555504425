#include "platform/linux/shell/url_opener_xdg.h"

#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tobrin::platform {

tl::expected<void, std::string> XdgUrlOpener::open_url(std::string_view url) {
  // xdg-open reads a leading "-" as an option, not an address.
  if (url.empty() || url.front() == '-' || url.find('\0') != std::string_view::npos) {
    return tl::unexpected(std::string("not an address"));
  }
  std::string program = "xdg-open";
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  // The browser gets standard input, output and error only: no listener,
  // connection or file of this program may live on in it.
  posix_spawn_file_actions_t actions;
  int failed = posix_spawn_file_actions_init(&actions);
  if (failed != 0) {
    return tl::unexpected("could not start xdg-open: " +
                          std::string(std::strerror(failed)));  // NOLINT(concurrency-mt-unsafe)
  }
  constexpr int first_unshared_fd = 3;
  failed = posix_spawn_file_actions_addclosefrom_np(&actions, first_unshared_fd);
  pid_t pid = -1;
  if (failed == 0) {
    failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    return tl::unexpected("could not start xdg-open: " +
                          std::string(std::strerror(failed)));  // NOLINT(concurrency-mt-unsafe)
  }
  // Reaped by the main loop; the browser outlives it.
  g_child_watch_add(
      pid, [](GPid child, gint /*status*/, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return {};
}

}  // namespace tobrin::platform
