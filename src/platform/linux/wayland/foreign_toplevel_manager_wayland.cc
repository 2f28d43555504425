/*
 * Keeps one object per window the compositor announces and searches them for the activated
 * window's app id. The toplevel event adds a handle, and that handle's closed callback removes it
 * again. The mutex here guards the list, while each handle guards its published fields with its
 * own.
 */
#include "platform/linux/wayland/foreign_toplevel_manager_wayland.h"

#include <utility>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

struct ManagerEvents {
  static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1* /*manager*/,
                       zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<ForeignToplevelManager*>(data)->on_toplevel(handle);
  }
  static void finished(void* /*data*/, zwlr_foreign_toplevel_manager_v1* /*manager*/) {}
  static constexpr zwlr_foreign_toplevel_manager_v1_listener listener{.toplevel = toplevel,
                                                                      .finished = finished};
};

ForeignToplevelManager::ForeignToplevelManager(WaylandPtr<zwlr_foreign_toplevel_manager_v1> manager)
    : manager_(std::move(manager)) {
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_.get(), &ManagerEvents::listener, this);
}

ForeignToplevelManager::~ForeignToplevelManager() {
  // The handles go before the manager, whose proxy is destroyed only after this body, so stop can
  // still be sent on it.
  toplevels_.clear();
  zwlr_foreign_toplevel_manager_v1_stop(manager_.get());
}

void ForeignToplevelManager::on_toplevel(zwlr_foreign_toplevel_handle_v1* proxy) {
  auto toplevel = std::make_unique<ForeignToplevel>(
      proxy, [this](ForeignToplevel* closed) { on_closed(closed); });
  const std::lock_guard lock(mutex_);
  toplevels_.push_back(std::move(toplevel));
}

// Destroys the handle, so the caller must not touch it afterwards.
void ForeignToplevelManager::on_closed(ForeignToplevel* toplevel) {
  const std::lock_guard lock(mutex_);
  std::erase_if(toplevels_,
                [&](const std::unique_ptr<ForeignToplevel>& t) { return t.get() == toplevel; });
}

std::optional<std::string> ForeignToplevelManager::activated_app_id() const {
  const std::lock_guard lock(mutex_);
  // Takes each handle's lock while holding the list's. on_done() takes only the handle's, so the
  // two cannot deadlock. The first match in order of announcement wins.
  for (const auto& toplevel : toplevels_) {
    if (std::optional<std::string> app_id = toplevel->activated_app_id()) {
      return app_id;
    }
  }
  return std::nullopt;
}

}  // namespace tobrin::platform::wayland
