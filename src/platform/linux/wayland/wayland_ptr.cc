/*
 * Releases the proxy of each protocol type through that interface's generated destroy function.
 * The operators run as deleters of WaylandPtr, which skips null pointers, so none of them checks
 * for null.
 */
#include "platform/linux/wayland/wayland_ptr.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

void WaylandDestroy<zwlr_data_control_manager_v1>::operator()(
    zwlr_data_control_manager_v1* manager) const {
  zwlr_data_control_manager_v1_destroy(manager);
}

// DataControlDevice declares its device after its manager, so the device is released first.
void WaylandDestroy<zwlr_data_control_device_v1>::operator()(
    zwlr_data_control_device_v1* device) const {
  zwlr_data_control_device_v1_destroy(device);
}

// Runs when on_selection() drops a replaced offer, or when the map of offers goes.
void WaylandDestroy<zwlr_data_control_offer_v1>::operator()(
    zwlr_data_control_offer_v1* offer) const {
  zwlr_data_control_offer_v1_destroy(offer);
}

void WaylandDestroy<zwlr_data_control_source_v1>::operator()(
    zwlr_data_control_source_v1* source) const {
  zwlr_data_control_source_v1_destroy(source);
}

// The protocol has no destructor request: the proxy is only forgotten.
void WaylandDestroy<zwp_virtual_keyboard_manager_v1>::operator()(
    zwp_virtual_keyboard_manager_v1* manager) const {
  zwp_virtual_keyboard_manager_v1_destroy(manager);
}

// Runs as send_chord() returns, so the destroy request follows the chord's events.
void WaylandDestroy<zwp_virtual_keyboard_v1>::operator()(zwp_virtual_keyboard_v1* keyboard) const {
  zwp_virtual_keyboard_v1_destroy(keyboard);
}

// Only forgotten too; the owner sends "stop" first.
void WaylandDestroy<zwlr_foreign_toplevel_manager_v1>::operator()(
    zwlr_foreign_toplevel_manager_v1* manager) const {
  zwlr_foreign_toplevel_manager_v1_destroy(manager);
}

// Runs inside the handle's own closed event, through on_closed(), or when the manager clears its
// list.
void WaylandDestroy<zwlr_foreign_toplevel_handle_v1>::operator()(
    zwlr_foreign_toplevel_handle_v1* handle) const {
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

}  // namespace tobrin::platform::wayland
