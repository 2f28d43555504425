// The accelerator grammar the shortcut accepts ("CommandOrControl+Shift+L"),
// read once here and written in each desktop's own notation elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrin::desktop {

enum Modifier : unsigned { control = 1U, super = 2U, alt = 4U, shift = 8U };

struct Chord {
  unsigned modifiers = 0;
  std::string key;  // the X keysym name: "l", "5", "space", "F5"
};

// Modifiers "CommandOrControl"/"Control" (both Control on Linux), "Super",
// "Alt", "Shift", each at most once and before the key; keys "A"-"Z",
// "0"-"9", "F1"-"F24", "Space". nullopt for anything else.
std::optional<Chord> parse_chord(std::string_view accelerator);

}  // namespace tobrin::desktop
