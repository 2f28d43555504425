// The copy keystroke on X11 through XTest, chosen for the focused window:
// Control+C, Control+Shift+C for terminals that copy with it, nothing for
// terminals where both chords interrupt the running program.
#pragma once

#include <X11/Xlib.h>

#include "core/ports/pasteboard.h"

namespace tobrin::platform::x11 {

class X11CopyKeyboard final : public ports::CopyKeyboard {
 public:
  X11CopyKeyboard(Display* display, ports::CopyKeys keys) : display_(display), keys_(keys) {}

  bool modifiers_down() override;
  bool post_copy_keystroke() override;

 private:
  Display* display_;
  ports::CopyKeys keys_;
};

}  // namespace tobrin::platform::x11
