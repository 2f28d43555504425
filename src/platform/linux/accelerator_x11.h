// Accelerator strings ("CommandOrControl+Shift+L") in the notation of GTK and
// keybinder ("<Control><Shift>l").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrin::platform {

// Modifiers "CommandOrControl"/"Control" (both Control on X11), "Super",
// "Alt", "Shift", each at most once and before the key; keys "A"-"Z",
// "0"-"9", "F1"-"F24", "Space". nullopt for anything else.
std::optional<std::string> x11_keystring(std::string_view accelerator);

// True when the accelerator reads as one of the chords the clipboard fallback
// posts through XTest (Control+C, and Control+Shift+C for terminals).
bool is_copy_chord(std::string_view accelerator);

}  // namespace tobrin::platform
