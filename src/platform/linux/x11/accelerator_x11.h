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

}  // namespace tobrin::platform
