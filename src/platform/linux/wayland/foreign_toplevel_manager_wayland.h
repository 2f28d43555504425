// The foreign-toplevel manager: the compositor's list of windows, for the
// activated window's application.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/wayland/foreign_toplevel_handle_wayland.h"
#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class ForeignToplevelManager {
 public:
  // Takes the manager just bound: the windows arrive with the next roundtrip.
  explicit ForeignToplevelManager(WaylandPtr<zwlr_foreign_toplevel_manager_v1> manager);
  ~ForeignToplevelManager();
  ForeignToplevelManager(const ForeignToplevelManager&) = delete;
  ForeignToplevelManager& operator=(const ForeignToplevelManager&) = delete;

  // Nullopt when no window is activated (or it names no application).
  std::optional<std::string> activated_app_id() const;

 private:
  friend struct ManagerEvents;

  // The dispatching thread's listeners.
  void on_toplevel(zwlr_foreign_toplevel_handle_v1* proxy);
  void on_closed(ForeignToplevel* toplevel);

  WaylandPtr<zwlr_foreign_toplevel_manager_v1> manager_;

  // Changed by the dispatching thread, read by capture threads.
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<ForeignToplevel>> toplevels_;
};

}  // namespace tobrin::platform::wayland
