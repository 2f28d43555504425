/*
 * Names the application in front by asking up to three sources in turn. What a source knows
 * becomes a window identity, which app_name matches against the installed desktop entries; the raw
 * names from the source stand in when no entry yields a name. An active X11 window of another
 * process settles the result, even if no name is found for it, so the later sources are asked only
 * when that window is missing or our own.
 */
#include "platform/linux/capture/workspace_linux.h"

#include <unistd.h>

#include <array>
#include <initializer_list>
#include <string>

#include "platform/linux/base/desktop_entries_gio.h"
#include "platform/linux/rules/desktop_entry_match.h"
#include "platform/linux/x11/active_window_x11.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform {
namespace {

// Empty when the link cannot be read, for instance because the process has ended. readlink adds no
// terminating zero, so the string is built from the returned length.
std::string executable_of(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::array<char, 4096> path{};
  const ssize_t length = readlink(link.c_str(), path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

// The name of the desktop entry the identity matches; else the first
// non-empty fallback.
std::optional<std::string> app_name(const platform::WindowIdentity& identity,
                                    std::initializer_list<std::string_view> fallbacks) {
  if (const auto id = platform::match_desktop_entry(identity, installed_desktop_entries())) {
    if (auto name = desktop_entry_name(*id)) {
      return name;
    }
  }
  // The order of the fallbacks counts: with the class "" and the instance "xterm", the result is
  // "xterm".
  for (const std::string_view fallback : fallbacks) {
    if (!fallback.empty()) {
      return std::string(fallback);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LinuxWorkspace::accessible_app_name() {
  if (accessibility_ == nullptr) {
    return std::nullopt;
  }
  const auto app = accessibility_->active_application();
  if (!app) {
    return std::nullopt;
  }
  // The bus gives a single name, so it fills both WM_CLASS fields for the match.
  return app_name({.application_id = {},
                   .wm_instance = app->name,
                   .wm_class = app->name,
                   .executable = app->pid ? executable_of(*app->pid) : std::string()},
                  {app->name});
}

std::optional<std::string> LinuxWorkspace::compositor_app_name() {
  if (!app_id_) {
    return std::nullopt;
  }
  const std::optional<std::string> app_id = app_id_();
  if (!app_id || app_id->empty()) {
    return std::nullopt;
  }
  return app_name(platform::wayland_window_identity(*app_id), {*app_id});
}

std::optional<std::string> LinuxWorkspace::frontmost_app_name() {
  const x11::DisplayPtr display = x11::open_display();
  const std::optional<x11::ActiveWindow> window =
      display ? x11::active_window(display.get()) : std::nullopt;
  // A window without a pid compares unequal to getpid() and so counts as another program's.
  if (window && window->pid != getpid()) {
    return app_name({.application_id = window->application_id,
                     .wm_instance = window->instance,
                     .wm_class = window->app_class,
                     .executable = window->pid ? executable_of(*window->pid) : std::string()},
                    {window->app_class, window->instance});
  }
  // Ours, stale or none: a native Wayland application may have the focus.
  if (auto name = accessible_app_name()) {
    return name;
  }
  if (window) {
    return std::nullopt;  // our own window is on screen and active
  }
  return compositor_app_name();
}

capture::Permission LinuxWorkspace::accessibility_permission() {
  return capture::Permission::not_needed;
}

void LinuxWorkspace::request_accessibility_permission() {
  // Nothing to ask for: any client of the session may read the selection.
}

}  // namespace tobrin::platform
