// The virtual-keyboard manager: every chord goes through a keyboard made
// for it alone.
#pragma once

#include <wayland-client.h>

#include "platform/linux/wayland/copy_chord_wayland.h"
#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class VirtualKeyboards {
 public:
  explicit VirtualKeyboards(WaylandPtr<zwp_virtual_keyboard_manager_v1> manager);

  // Queues the chord's keymap, press and release on `seat`; false when the
  // keymap cannot be handed over. The caller flushes.
  bool send_chord(wl_seat* seat, const CopyChord& chord);

 private:
  WaylandPtr<zwp_virtual_keyboard_manager_v1> manager_;
};

}  // namespace tobrin::platform::wayland
