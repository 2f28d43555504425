// The light or dark style the pages and the tray icon follow, decided from
// what the desktop's sources say.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/ports/appearance_source.h"

namespace tobrin::desktop {

enum class ColorScheme { light, dark };

// The portal's answer when it gave one (dark or light); else GNOME's key when
// it is installed and says dark or light; else GTK's settings: the
// prefer-dark flag or a theme named dark. A source that answers "no
// preference" leaves the choice to GTK's settings, not to the next source:
// where a portal runs it is the desktop's word, and GNOME's key may be
// stale under another desktop.
ColorScheme color_scheme(const ports::AppearanceReadings& readings);

// "light" or "dark", as the pages are told.
std::string_view color_scheme_name(ColorScheme scheme);

// Applies the rule to a source and tells its listeners the scheme at once
// and again whenever it changes. Main thread.
class AppearanceFollower {
 public:
  using Listener = std::function<void(ColorScheme scheme)>;

  // `source` outlives the follower.
  explicit AppearanceFollower(ports::AppearanceSource& source);
  ~AppearanceFollower();
  AppearanceFollower(const AppearanceFollower&) = delete;
  AppearanceFollower& operator=(const AppearanceFollower&) = delete;
  AppearanceFollower(AppearanceFollower&&) = delete;
  AppearanceFollower& operator=(AppearanceFollower&&) = delete;

  ColorScheme current() const { return current_; }
  // Calls `listener` with the current scheme now and with every new one.
  void follow(Listener listener);

 private:
  void reread();

  ports::AppearanceSource& source_;
  ColorScheme current_;
  std::vector<Listener> listeners_;
};

}  // namespace tobrin::desktop
