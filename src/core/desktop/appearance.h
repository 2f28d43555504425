// The light or dark style the pages and the tray icon follow, as the
// system's source answers it.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/ports/appearance_source.h"

namespace tobrin::desktop {

using ports::ColorScheme;

// "light" or "dark", as the pages are told.
std::string_view color_scheme_name(ColorScheme scheme);

// Follows a source and tells its listeners the scheme at once and again
// whenever it changes, never twice the same in a row. Main thread.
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
