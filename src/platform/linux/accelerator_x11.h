// Accelerator strings ("CommandOrControl+Shift+L") in the notation of GTK and
// keybinder ("<Control><Shift>l").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrin::platform {

// The accelerator read by desktop::parse_chord (core/desktop/chord.h), in
// GTK's notation; nullopt for one outside its grammar.
std::optional<std::string> x11_keystring(std::string_view accelerator);

// True when the accelerator reads as one of the chords the clipboard fallback
// posts through XTest (Control+C, and Control+Shift+C for terminals).
bool is_copy_chord(std::string_view accelerator);

}  // namespace tobrin::platform
