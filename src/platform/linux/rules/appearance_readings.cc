/*
 * Picks the light or dark style from readings already taken, asking the portal value first, then
 * GNOME's key, then the GTK settings, and reading nothing itself.
 */
#include "platform/linux/rules/appearance_readings.h"

#include "core/text/ascii_case.h"

namespace tobrin::platform {
namespace {

using ports::ColorScheme;

constexpr std::uint32_t portal_prefer_dark = 1;
constexpr std::uint32_t portal_prefer_light = 2;

ColorScheme gtk_scheme(const AppearanceReadings& readings) {
  // Older desktops switch by theme: Adwaita-dark, Breeze-Dark, Yaru-dark…
  const bool dark_theme = text::ascii_lowered(readings.gtk_theme).find("dark") != std::string::npos;
  return readings.gtk_prefer_dark || dark_theme ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

ColorScheme color_scheme(const AppearanceReadings& readings) {
  if (readings.portal) {
    switch (*readings.portal) {
      case portal_prefer_dark:
        return ColorScheme::dark;
      case portal_prefer_light:
        return ColorScheme::light;
      // Zero or a number unknown here: returning at once keeps GNOME's key below from being asked.
      default:
        return gtk_scheme(readings);
    }
  }
  if (readings.gnome) {
    if (*readings.gnome == "prefer-dark") {
      return ColorScheme::dark;
    }
    if (*readings.gnome == "prefer-light") {
      return ColorScheme::light;
    }
  }
  // Reached with no GNOME key or with one such as "default".
  return gtk_scheme(readings);
}

}  // namespace tobrin::platform
