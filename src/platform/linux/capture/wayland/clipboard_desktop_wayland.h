// The clipboard path's mechanisms while a native Wayland application has the
// focus, on compositors that offer data-control and a virtual keyboard
// (wlroots ones, KDE). The rules are capture::copy_selection, as on X11.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ports/clipboard_desktop.h"
#include "platform/linux/wayland/compositor_link_wayland.h"

namespace tobrin::platform::wayland {

class WaylandClipboardDesktop {
 public:
  using AppName = std::function<std::optional<std::string>()>;

  // `app_name` (may be empty) names the focused application where the
  // compositor does not.
  explicit WaylandClipboardDesktop(AppName app_name);
  ~WaylandClipboardDesktop();
  WaylandClipboardDesktop(const WaylandClipboardDesktop&) = delete;
  WaylandClipboardDesktop& operator=(const WaylandClipboardDesktop&) = delete;

  // One attempt, holding the link for its length; nullptr when the
  // compositor offers no way to copy. The focused window is unknown (so
  // nothing is posted) when neither the compositor nor `app_name` names
  // it: it might be a terminal, where Control+C interrupts.
  std::unique_ptr<ports::ClipboardSession> open_session();

  // The activated window's application id, where the compositor tells it.
  std::optional<std::string> activated_app_id();

 private:
  CompositorLink* link();

  AppName app_name_;
  std::mutex mutex_;
  // Kept once open: it serves the restored clipboard.
  std::unique_ptr<CompositorLink> link_;
};

}  // namespace tobrin::platform::wayland
