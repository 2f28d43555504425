/*
 * Tracks one window through the events of its foreign-toplevel handle. The app id and state events
 * fill pending fields without a lock, and done moves them into the published fields under the
 * mutex, where activated_app_id() reads them from other threads. A reader therefore sees the
 * changes of one batch together. The closed event goes to the callback given at construction,
 * which may destroy the object.
 */
#include "platform/linux/wayland/foreign_toplevel_handle_wayland.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

struct ToplevelEvents {
  static void title(void* /*data*/, zwlr_foreign_toplevel_handle_v1* /*handle*/,
                    const char* /*title*/) {}
  static void app_id(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, const char* app_id) {
    static_cast<ForeignToplevel*>(data)->pending_app_id_ = app_id;
  }
  static void output(void* /*data*/, zwlr_foreign_toplevel_handle_v1* /*handle*/,
                     wl_output* /*output*/) {}
  // An event carries the complete list of states, so a list without the activated entry means the
  // window is not activated, and false is stored rather than skipped.
  static void state(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/, wl_array* states) {
    bool activated = false;
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    // wl_array counts bytes: a size of 8 holds two 32-bit states.
    const std::size_t count = states->size / sizeof(std::uint32_t);
    for (std::size_t i = 0; i < count; ++i) {
      activated = activated || begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    static_cast<ForeignToplevel*>(data)->pending_activated_ = activated;
  }
  // A toplevel's state only counts once "done" closes the batch.
  static void done(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/) {
    static_cast<ForeignToplevel*>(data)->on_done();
  }
  static void closed(void* data, zwlr_foreign_toplevel_handle_v1* /*handle*/) {
    auto* toplevel = static_cast<ForeignToplevel*>(data);
    // A copy: the call may drop the handle, and with it the callback.
    const ForeignToplevel::Closed closed_now = toplevel->closed_;
    closed_now(toplevel);
  }
  static constexpr zwlr_foreign_toplevel_handle_v1_listener listener{.title = title,
                                                                     .app_id = app_id,
                                                                     .output_enter = output,
                                                                     .output_leave = output,
                                                                     .state = state,
                                                                     .done = done,
                                                                     .closed = closed};
};

ForeignToplevel::ForeignToplevel(zwlr_foreign_toplevel_handle_v1* proxy, Closed closed)
    : proxy_(proxy), closed_(std::move(closed)) {
  zwlr_foreign_toplevel_handle_v1_add_listener(proxy_.get(), &ToplevelEvents::listener, this);
}

// A field without an event since the last done keeps its value: if the window was activated as "a"
// and the batch holds only an empty state list, the id stays "a" and activated_ becomes false.
void ForeignToplevel::on_done() {
  const std::lock_guard lock(mutex_);
  if (pending_app_id_) {
    app_id_ = std::move(*pending_app_id_);
    pending_app_id_.reset();
  }
  // Tests whether a state event came, not what it said; a pending false has to be applied as well.
  if (pending_activated_) {
    activated_ = *pending_activated_;
    pending_activated_.reset();
  }
}

std::optional<std::string> ForeignToplevel::activated_app_id() const {
  const std::lock_guard lock(mutex_);
  if (activated_ && !app_id_.empty()) {
    return app_id_;
  }
  return std::nullopt;
}

}  // namespace tobrin::platform::wayland
