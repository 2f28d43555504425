// Which of a Linux desktop's sources decides between the light and the dark
// style: the settings portal, GNOME's key, GTK's own settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ports/appearance_source.h"

namespace tobrin::platform {

struct AppearanceReadings {
  // The settings portal's org.freedesktop.appearance color-scheme (0 no
  // preference, 1 prefer dark, 2 prefer light); none while no portal answered.
  std::optional<std::uint32_t> portal;
  // GNOME's org.gnome.desktop.interface color-scheme ("default",
  // "prefer-dark", "prefer-light"); none where the key is not installed.
  std::optional<std::string> gnome;
  // GTK's own settings.
  bool gtk_prefer_dark = false;
  std::string gtk_theme;

  bool operator==(const AppearanceReadings&) const = default;
};

// The portal's answer when it gave one (dark or light); else GNOME's key when
// it is installed and says dark or light; else GTK's settings: the
// prefer-dark flag or a theme named dark. A source that answers "no
// preference" leaves the choice to GTK's settings, not to the next source:
// where a portal runs it is the desktop's word, and GNOME's key may be
// stale under another desktop.
ports::ColorScheme color_scheme(const AppearanceReadings& readings);

}  // namespace tobrin::platform
