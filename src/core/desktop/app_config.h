// The build's identity and the few timings the core uses, in one record so
// tests and the harness can shorten the waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/capture/selection_copy.h"

namespace tobrin::desktop {

struct AppConfig {
  std::string api_origin;  // scheme and host, no trailing slash
  std::string app_origin;  // the web app's scheme and host
  std::string version;
  bool development_build = false;
  // Between two polls of a card job.
  std::chrono::milliseconds poll_interval{1200};
  // How long a browser connect waits for the redirect.
  std::chrono::seconds connect_limit{600};
  // The limit of one whole HTTP exchange.
  std::chrono::milliseconds request_time_limit{std::chrono::seconds(30)};
  // The system page where the user grants the selection permission; none on
  // systems without such a gate (Linux), where open_accessibility_settings
  // then has nothing to open.
  std::optional<std::string> accessibility_settings_url;
  // Where neither the selection's bounds nor the pointer can be read (some
  // display systems keep windows' extents to themselves and hide the pointer
  // from other clients), the card opens in the middle of the main display
  // instead of where it was last.
  bool centre_card_without_anchor = false;
  // The desktop's terminals and whether a keystroke needs a known window,
  // for the clipboard path.
  capture::CopyRules copy_rules;

  // The values of this build (tobrin/build_config.h).
  static AppConfig from_build();
};

}  // namespace tobrin::desktop
