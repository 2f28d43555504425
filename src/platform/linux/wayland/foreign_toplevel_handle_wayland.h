// One window the compositor lists through foreign toplevels: its
// application id and whether it is activated, as of its last "done".
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class ForeignToplevel {
 public:
  // Runs on the event thread once the window is gone; it may drop the handle.
  using Closed = std::function<void(ForeignToplevel*)>;

  // Takes the proxy the manager's toplevel event made.
  ForeignToplevel(zwlr_foreign_toplevel_handle_v1* proxy, Closed closed);
  ForeignToplevel(const ForeignToplevel&) = delete;
  ForeignToplevel& operator=(const ForeignToplevel&) = delete;

  // The application id when the window is activated and names one.
  std::optional<std::string> activated_app_id() const;

 private:
  friend struct ToplevelEvents;

  void on_done();

  WaylandPtr<zwlr_foreign_toplevel_handle_v1> proxy_;
  Closed closed_;

  // What the compositor sent since its last "done"; only the thread that
  // dispatches touches it.
  std::optional<std::string> pending_app_id_;
  std::optional<bool> pending_activated_;

  // Written by the dispatching thread, read by capture threads.
  mutable std::mutex mutex_;
  std::string app_id_;
  bool activated_ = false;
};

}  // namespace tobrin::platform::wayland
