// Owning pointers for Wayland proxies: each released by its interface's own
// destroy (which sends the destructor request where the protocol has one).
// The protocol types' destroys live in wayland_ptr.cc, so this header needs
// none of the generated protocol headers.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace tobrin::platform::wayland {

// A proxy type without a specialisation here does not compile, rather than
// being released wrongly.
template <typename T>
struct WaylandDestroy;

template <>
struct WaylandDestroy<wl_display> {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
template <>
struct WaylandDestroy<wl_registry> {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
template <>
struct WaylandDestroy<wl_seat> {
  void operator()(wl_seat* seat) const { wl_seat_destroy(seat); }
};
template <>
struct WaylandDestroy<wl_callback> {
  void operator()(wl_callback* callback) const { wl_callback_destroy(callback); }
};
template <>
struct WaylandDestroy<zwlr_data_control_manager_v1> {
  void operator()(zwlr_data_control_manager_v1* manager) const;
};
template <>
struct WaylandDestroy<zwlr_data_control_device_v1> {
  void operator()(zwlr_data_control_device_v1* device) const;
};
template <>
struct WaylandDestroy<zwlr_data_control_offer_v1> {
  void operator()(zwlr_data_control_offer_v1* offer) const;
};
template <>
struct WaylandDestroy<zwlr_data_control_source_v1> {
  void operator()(zwlr_data_control_source_v1* source) const;
};
template <>
struct WaylandDestroy<zwp_virtual_keyboard_manager_v1> {
  void operator()(zwp_virtual_keyboard_manager_v1* manager) const;
};
template <>
struct WaylandDestroy<zwp_virtual_keyboard_v1> {
  void operator()(zwp_virtual_keyboard_v1* keyboard) const;
};
template <>
struct WaylandDestroy<zwlr_foreign_toplevel_manager_v1> {
  void operator()(zwlr_foreign_toplevel_manager_v1* manager) const;
};
template <>
struct WaylandDestroy<zwlr_foreign_toplevel_handle_v1> {
  void operator()(zwlr_foreign_toplevel_handle_v1* handle) const;
};

template <typename T>
using WaylandPtr = std::unique_ptr<T, WaylandDestroy<T>>;

// What wl_registry_bind gives, owned as the interface's type.
template <typename T>
WaylandPtr<T> bind_global(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
                          std::uint32_t version) {
  return WaylandPtr<T>(static_cast<T*>(wl_registry_bind(registry, name, &interface, version)));
}

}  // namespace tobrin::platform::wayland
