#include "platform/linux/accelerator_x11.h"

#include <array>
#include <charconv>
#include <utility>

namespace tobrin::platform {
namespace {

enum Modifier : unsigned { control = 1U, super = 2U, alt = 4U, shift = 8U };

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
    return std::string(1, static_cast<char>(token[0] - 'A' + 'a'));
  }
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') {
    return std::string(token);
  }
  if (token == "Space") {
    return "space";
  }
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'F' && token[1] != '0') {
    int number = 0;
    const auto* end = token.data() + token.size();
    const auto [last, error] = std::from_chars(token.data() + 1, end, number);
    if (error == std::errc() && last == end && number >= 1 && number <= 24) {
      return std::string(token);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> x11_keystring(std::string_view accelerator) {
  unsigned seen = 0;
  std::string keystring;
  while (true) {
    const auto plus = accelerator.find('+');
    const std::string_view token = accelerator.substr(0, plus);
    if (plus == std::string_view::npos) {
      auto key = key_for(token);
      if (!key) {
        return std::nullopt;
      }
      // GTK's fixed order, whatever order the string had.
      std::string result;
      if ((seen & shift) != 0U) result += "<Shift>";
      if ((seen & control) != 0U) result += "<Control>";
      if ((seen & alt) != 0U) result += "<Alt>";
      if ((seen & super) != 0U) result += "<Super>";
      return result + *key;
    }
    const auto modifier = modifier_for(token);
    if (!modifier || (seen & *modifier) != 0U) {
      return std::nullopt;
    }
    seen |= *modifier;
    accelerator.remove_prefix(plus + 1);
  }
}

bool is_copy_chord(std::string_view accelerator) {
  const std::optional<std::string> keystring = x11_keystring(accelerator);
  return keystring == "<Control>c" || keystring == "<Shift><Control>c";
}

}  // namespace tobrin::platform
