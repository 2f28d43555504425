/*
 * Collects four environment variables as string views and leaves the decision to detect_session.
 */
#include "platform/linux/base/session_kind_linux.h"

#include <cstdlib>
#include <string_view>

namespace tobrin::platform {
namespace {

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up
  // Unset and empty variables both give an empty view. The view points into the environment
  // itself, so changing the variable later can leave it dangling.
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

platform::DesktopSession current_desktop_session() {
  return platform::detect_session({.wayland_display = variable("WAYLAND_DISPLAY"),
                                   .session_type = variable("XDG_SESSION_TYPE"),
                                   .current_desktop = variable("XDG_CURRENT_DESKTOP"),
                                   .sway_socket = variable("SWAYSOCK")});
}

}  // namespace tobrin::platform
