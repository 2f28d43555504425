/*
 * Parses an accelerator into a chord and writes that chord again with GTK's modifier names. A
 * string the parser rejects comes back as nullopt, so callers must check the result before using
 * it as a key string.
 */
#include "platform/linux/x11/accelerator_x11.h"

#include <array>
#include <utility>

#include "core/desktop/chord.h"

namespace tobrin::platform {

std::optional<std::string> x11_keystring(std::string_view accelerator) {
  const auto chord = desktop::parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  // GTK's fixed order, whatever order the string had.
  static constexpr std::array<std::pair<desktop::Modifier, std::string_view>, 4> names{
      {{desktop::shift, "<Shift>"},
       {desktop::control, "<Control>"},
       {desktop::alt, "<Alt>"},
       {desktop::super, "<Super>"}}};
  return desktop::write_chord(*chord, names);
}

}  // namespace tobrin::platform
