#include "core/desktop/appearance.h"

#include <string>
#include <utility>

#include "core/text/ascii_case.h"

namespace tobrin::desktop {
namespace {

constexpr std::uint32_t portal_prefer_dark = 1;
constexpr std::uint32_t portal_prefer_light = 2;

ColorScheme gtk_scheme(const ports::AppearanceReadings& readings) {
  // Older desktops switch by theme: Adwaita-dark, Breeze-Dark, Yaru-dark…
  const bool dark_theme = text::ascii_lowered(readings.gtk_theme).find("dark") != std::string::npos;
  return readings.gtk_prefer_dark || dark_theme ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace

ColorScheme color_scheme(const ports::AppearanceReadings& readings) {
  if (readings.portal) {
    switch (*readings.portal) {
      case portal_prefer_dark:
        return ColorScheme::dark;
      case portal_prefer_light:
        return ColorScheme::light;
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
  return gtk_scheme(readings);
}

std::string_view color_scheme_name(ColorScheme scheme) {
  return scheme == ColorScheme::dark ? "dark" : "light";
}

AppearanceFollower::AppearanceFollower(ports::AppearanceSource& source)
    : source_(source), current_(color_scheme(source.read())) {
  source_.set_change_handler([this] { reread(); });
}

AppearanceFollower::~AppearanceFollower() {
  source_.set_change_handler({});
}

void AppearanceFollower::follow(Listener listener) {
  listener(current_);
  listeners_.push_back(std::move(listener));
}

void AppearanceFollower::reread() {
  const ColorScheme next = color_scheme(source_.read());
  if (next == current_) {
    return;
  }
  current_ = next;
  for (const auto& listener : listeners_) {
    listener(current_);
  }
}

}  // namespace tobrin::desktop
