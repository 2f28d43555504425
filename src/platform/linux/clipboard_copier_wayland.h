// The clipboard path while a native Wayland application has the focus, on
// compositors that offer data-control and a virtual keyboard (wlroots ones,
// KDE): the same save, copy keystroke, read and restore as on X11.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/compositor_link_wayland.h"

namespace tobrin::platform::wayland {

class WaylandClipboardCopier {
 public:
  using AppName = std::function<std::optional<std::string>()>;
  using TextFilter = std::function<bool(std::string_view)>;

  // `app_name` (may be empty) names the focused application where the
  // compositor does not; `password_mask` tells a masked password apart.
  WaylandClipboardCopier(AppName app_name, TextFilter password_mask);
  ~WaylandClipboardCopier();
  WaylandClipboardCopier(const WaylandClipboardCopier&) = delete;
  WaylandClipboardCopier& operator=(const WaylandClipboardCopier&) = delete;

  // The copied selection, normalized, with the clipboard put back; nullopt
  // when nothing was copied, when the compositor offers no way to copy or
  // when the focused application cannot be named (it might be a terminal,
  // where Control+C interrupts).
  std::optional<std::string> copy_selection();

 private:
  CompositorLink* link();

  AppName app_name_;
  TextFilter password_mask_;
  std::mutex mutex_;
  // Kept once open: it serves the restored clipboard.
  std::unique_ptr<CompositorLink> link_;
};

}  // namespace tobrin::platform::wayland
