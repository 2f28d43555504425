/*
 * Reads an accelerator into modifier bits and one key name, and writes a chord back in a notation
 * its caller supplies. parse_chord splits the text at each plus sign: every token before the last
 * must be a modifier, and the last must be a key. is_copy_chord judges the parsed chord, so the
 * order and spelling of the modifiers make no difference.
 */
#include "core/desktop/chord.h"

#include <array>
#include <charconv>
#include <utility>

namespace tobrin::desktop {
namespace {

std::optional<Modifier> modifier_for(std::string_view token) {
  static constexpr std::array<std::pair<std::string_view, Modifier>, 5> modifiers{{
      {"CommandOrControl", control},
      {"Control", control},
      {"Super", super},
      {"Alt", alt},
      {"Shift", shift},
  }};
  for (const auto& [name, modifier] : modifiers) {
    if (token == name) {
      return modifier;
    }
  }
  return std::nullopt;
}

std::optional<std::string> key_for(std::string_view token) {
  if (token.size() == 1 && token[0] >= 'A' && token[0] <= 'Z') {
    // Letters are accepted only as capitals and stored small: L becomes l, while a small l in the
    // accelerator is refused.
    return std::string(1, static_cast<char>(token[0] - 'A' + 'a'));
  }
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') {
    return std::string(token);
  }
  if (token == "Space") {
    return "space";
  }
  // One or two digits may follow the F, without a leading zero: F5 and F24 pass, F05 and F25 do
  // not. F alone was already taken as a letter.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F' && token[1] != '0') {
    int number = 0;
    const char* end = token.data() + token.size();
    const auto [last, error] = std::from_chars(token.data() + 1, end, number);
    // from_chars reads F5x as 5 without an error; comparing last with end refuses the leftover x.
    if (error == std::errc() && last == end && number >= 1 && number <= 24) {
      return std::string(token);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Chord> parse_chord(std::string_view accelerator) {
  Chord chord;
  while (true) {
    const auto plus = accelerator.find('+');
    // With no plus left, substr takes the whole rest. Empty text or a trailing plus gives an empty
    // token, which key_for refuses.
    const std::string_view token = accelerator.substr(0, plus);
    if (plus == std::string_view::npos) {
      auto key = key_for(token);
      if (!key) {
        return std::nullopt;
      }
      chord.key = std::move(*key);
      return chord;
    }
    const auto modifier = modifier_for(token);
    // The bit test also catches a repeat across spellings: CommandOrControl+Control+C names
    // control twice and is refused.
    if (!modifier || (chord.modifiers & *modifier) != 0U) {
      return std::nullopt;
    }
    chord.modifiers |= *modifier;
    accelerator.remove_prefix(plus + 1);
  }
}

std::string write_chord(const Chord& chord, ModifierNames names) {
  std::string written;
  for (const auto& [modifier, name] : names) {
    if ((chord.modifiers & modifier) != 0U) {
      written += name;
    }
  }
  return written + chord.key;
}

bool is_copy_chord(std::string_view accelerator) {
  const std::optional<Chord> chord = parse_chord(accelerator);
  // The modifiers are compared whole, so Control+Alt+C does not count as a copy chord.
  return chord && chord->key == "c" &&
         (chord->modifiers == control || chord->modifiers == (control | shift));
}

}  // namespace tobrin::desktop
