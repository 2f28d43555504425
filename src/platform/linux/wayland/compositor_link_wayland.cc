/*
 * Sets up one Wayland connection for the clipboard path and passes each request on to the object
 * that serves it. Opening first collects the compositor's globals, then makes the data-control
 * device, and starts the event thread last; until then events are dispatched on the calling
 * thread. The forwarding methods rely on objects that only a successful open has made.
 */
#include "platform/linux/wayland/compositor_link_wayland.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/linux/wayland/connection_wayland.h"
#include "platform/linux/wayland/data_control_device_wayland.h"
#include "platform/linux/wayland/foreign_toplevel_manager_wayland.h"
#include "platform/linux/wayland/virtual_keyboard_wayland.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

// Bridges libwayland's C callbacks to the link passed as data. The listener is static because
// libwayland keeps only its address. Removed globals are ignored: what was bound stays bound.
struct RegistryEvents {
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    static_cast<CompositorLink*>(data)->on_global(registry, name, interface, version);
  }
  static void global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
  static constexpr wl_registry_listener listener{.global = global, .global_remove = global_remove};
};

CompositorLink::CompositorLink(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {}

std::unique_ptr<CompositorLink> CompositorLink::open(std::chrono::milliseconds limit) {
  std::unique_ptr<WaylandConnection> connection = WaylandConnection::connect();
  if (!connection) {
    return nullptr;
  }
  auto link = std::make_unique<CompositorLink>(std::move(connection));
  WaylandConnection& wayland = *link->connection_;
  link->registry_.reset(wl_display_get_registry(wayland.display()));
  wl_registry_add_listener(link->registry_.get(), &RegistryEvents::listener, link.get());
  // The roundtrip delivers the globals to on_global. Seat, data-control and virtual keyboard are
  // required; foreign toplevels are optional.
  if (!wayland.roundtrip(limit) || !link->seat_ || !link->data_control_ || !link->keyboards_) {
    return nullptr;
  }
  // Made only now because the globals can be announced in any order and the device needs both seat
  // and manager. The move leaves data_control_ null, which is why on_global checks device_ as
  // well.
  link->device_ = std::make_unique<DataControlDevice>(wayland, std::move(link->data_control_),
                                                      link->seat_.get());
  // The current selections and windows arrive right after the binding.
  if (!wayland.roundtrip(limit) || !wayland.start_events()) {
    return nullptr;
  }
  return link;
}

// Also runs when open gives up early; stopping a thread that was never started does nothing.
CompositorLink::~CompositorLink() {
  // No listener may run while the objects it serves go.
  connection_->stop_events();
}

// Keeps the first global of each interface and ignores repeats, which may also arrive later on the
// event thread.
void CompositorLink::on_global(wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
  const std::string_view iface(interface);
  if (iface == wl_seat_interface.name && !seat_) {
    // The first seat: a desktop session has one.
    seat_ = bind_global<wl_seat>(registry, name, wl_seat_interface, 1);
  } else if (iface == zwlr_data_control_manager_v1_interface.name && !data_control_ && !device_) {
    // Binding above the announced version is a protocol error, so it is capped both ways: 1 stays
    // 1, 3 becomes 2. Version 2 is the one that adds the primary selection.
    data_control_ = bind_global<zwlr_data_control_manager_v1>(
        registry, name, zwlr_data_control_manager_v1_interface,
        std::min<std::uint32_t>(version, 2));
  } else if (iface == zwp_virtual_keyboard_manager_v1_interface.name && !keyboards_) {
    keyboards_ = std::make_unique<VirtualKeyboards>(bind_global<zwp_virtual_keyboard_manager_v1>(
        registry, name, zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (iface == zwlr_foreign_toplevel_manager_v1_interface.name && !toplevels_) {
    toplevels_ =
        std::make_unique<ForeignToplevelManager>(bind_global<zwlr_foreign_toplevel_manager_v1>(
            registry, name, zwlr_foreign_toplevel_manager_v1_interface, 1));
  }
}

bool CompositorLink::alive() const {
  return connection_->alive();
}

std::uint64_t CompositorLink::clipboard_changes() const {
  return device_->clipboard_changes();
}

std::optional<std::vector<std::string>> CompositorLink::offered_types(Selection which) const {
  return device_->offered_types(which);
}

std::optional<std::string> CompositorLink::receive(Selection which, const std::string& type,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   std::size_t max_bytes) {
  return device_->receive(which, type, deadline, max_bytes);
}

void CompositorLink::set_clipboard(const std::vector<ports::PasteboardPair>& pairs) {
  device_->set_clipboard(pairs);
}

// Not for the event thread: that is the thread which has to dispatch the answer awaited here.
bool CompositorLink::sync(std::chrono::milliseconds limit) {
  return connection_->sync(limit);
}

std::optional<std::string> CompositorLink::activated_app_id() const {
  if (!toplevels_) {
    return std::nullopt;
  }
  return toplevels_->activated_app_id();
}

bool CompositorLink::send_chord(const CopyChord& chord) {
  if (!keyboards_->send_chord(seat_.get(), chord)) {
    return false;
  }
  // Requests wait in the client's buffer until flushed. True afterwards means the connection is
  // not known to be lost, not that the compositor has acted on the chord.
  connection_->flush();
  return alive();
}

}  // namespace tobrin::platform::wayland
