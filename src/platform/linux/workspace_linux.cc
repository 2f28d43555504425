/*
 * Names the application in front by opening an X connection for each query and reading the active
 * window's class, or its instance name when the class is empty. No display, no active window or a
 * window of this process gives nullopt. The permission methods are fixed answers.
 */
#include "platform/linux/workspace_linux.h"

#include <unistd.h>

#include "platform/linux/x11_active_window.h"
#include "platform/linux/x11_display.h"

namespace tobrin::platform {

std::optional<std::string> LinuxWorkspace::frontmost_app_name() {
  const x11::DisplayPtr display = x11::open_display();
  if (!display) {
    return std::nullopt;
  }
  const std::optional<x11::ActiveWindow> window = x11::active_window(display.get());
  if (!window || window->pid == getpid()) {
    return std::nullopt;
  }
  if (!window->app_class.empty()) {
    return window->app_class;
  }
  if (!window->instance.empty()) {
    return window->instance;
  }
  return std::nullopt;
}

capture::Permission LinuxWorkspace::accessibility_permission() {
  return capture::Permission::not_needed;
}

void LinuxWorkspace::request_accessibility_permission() {
  // Nothing to ask for: any client of the session may read the selection.
}

}  // namespace tobrin::platform
