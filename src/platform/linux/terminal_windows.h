// Terminal emulators take Control+C as an interrupt for the program running
// in them, not as copy. Which windows are terminals, and how each copies.
#pragma once

#include <string_view>

namespace tobrin::platform {

enum class CopyKeys {
  control_c,        // ordinary applications
  control_shift_c,  // terminals whose copy is Control+Shift+C
  none,             // terminals without a safe copy keystroke (xterm, rxvt)
};

// Decides from the window's WM_CLASS instance and class names.
CopyKeys copy_keys_for_window(std::string_view instance, std::string_view app_class);

}  // namespace tobrin::platform
