// The accelerator grammar the shortcut accepts ("CommandOrControl+Shift+L"),
// read once here and written in each desktop's own notation elsewhere.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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

// True when the accelerator reads as a chord the clipboard path posts
// (Control+C, and Control+Shift+C for terminals): as the shortcut it would
// fire at every copy, the program's own included.
bool is_copy_chord(std::string_view accelerator);

// One notation's spelling of each modifier, in the order it writes them.
using ModifierNames = std::span<const std::pair<Modifier, std::string_view>>;

// The modifiers `chord` holds, spelled and ordered by `names`, then its key.
std::string write_chord(const Chord& chord, ModifierNames names);

}  // namespace tobrin::desktop
