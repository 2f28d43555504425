// Where the desktop keeps the user's choice of a light or a dark style.
// What each source says is read here; which one wins is
// desktop::color_scheme's business.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tobrin::ports {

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

class AppearanceSource {
 public:
  virtual ~AppearanceSource() = default;
  // What the sources say now (main thread).
  virtual AppearanceReadings read() const = 0;
  // `changed` runs on the main thread whenever a reading may have changed.
  virtual void set_change_handler(std::function<void()> changed) = 0;
};

}  // namespace tobrin::ports
