// The terminal emulators of Linux desktops, by their WM_CLASS names, for the
// copy keystroke rule of capture::copy_keys_for_window.
#pragma once

#include "core/capture/selection_copy.h"

namespace tobrin::platform {

capture::TerminalList terminal_windows();

}  // namespace tobrin::platform
