/*
 * Rewrites a parsed accelerator as a GTK key string with its modifiers in one fixed order, which
 * lets chords be compared as plain strings.
 */
#include "platform/linux/accelerator_x11.h"

#include "core/desktop/chord.h"

namespace tobrin::platform {

std::optional<std::string> x11_keystring(std::string_view accelerator) {
  const auto chord = desktop::parse_chord(accelerator);
  if (!chord) {
    return std::nullopt;
  }
  // GTK's fixed order, whatever order the string had.
  std::string result;
  // Shift and control with key "c" give "<Shift><Control>c"; is_copy_chord compares against this
  // exact order, so change both together.
  if ((chord->modifiers & desktop::shift) != 0U) result += "<Shift>";
  if ((chord->modifiers & desktop::control) != 0U) result += "<Control>";
  if ((chord->modifiers & desktop::alt) != 0U) result += "<Alt>";
  if ((chord->modifiers & desktop::super) != 0U) result += "<Super>";
  return result + chord->key;
}

bool is_copy_chord(std::string_view accelerator) {
  const std::optional<std::string> keystring = x11_keystring(accelerator);
  // An accelerator that does not parse is nullopt, which equals neither string and so gives false.
  return keystring == "<Control>c" || keystring == "<Shift><Control>c";
}

}  // namespace tobrin::platform
