// The copy keystroke in a Wayland session, through a virtual keyboard of
// the compositor link: Control+C, or Control+Shift+C for terminals that copy
// with it.
#pragma once

#include "core/ports/pasteboard.h"
#include "platform/linux/wayland/compositor_link_wayland.h"

namespace tobrin::platform::wayland {

using ports::CopyKeys;

class WaylandCopyKeyboard final : public ports::CopyKeyboard {
 public:
  WaylandCopyKeyboard(CompositorLink& link, CopyKeys keys) : link_(link), keys_(keys) {}

  // Always false: no Wayland client can see another keyboard's keys, and the
  // compositor hands the focused application the virtual keyboard's own
  // modifiers with its keys, not those the user still holds.
  bool modifiers_down() override { return false; }
  bool post_copy_keystroke() override;

 private:
  CompositorLink& link_;
  CopyKeys keys_;
};

}  // namespace tobrin::platform::wayland
