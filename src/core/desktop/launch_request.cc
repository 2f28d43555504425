/*
 * Turns command-line arguments into a request and carries it out, by starting a capture or by
 * running the second-instance handling.
 */
#include "core/desktop/launch_request.h"

#include <algorithm>

#include "core/desktop/settings_window.h"
#include "core/desktop/shortcut.h"

namespace tobrin::desktop {

LaunchRequest launch_request(std::span<const std::string> args) {
  if (args.empty()) {
    return LaunchRequest::show_settings;
  }
  // Skips the program's path; subspan(1) needs the non-empty span checked above. The argument must
  // match exactly but may stand at any later position.
  const auto rest = args.subspan(1);
  return std::find(rest.begin(), rest.end(), capture_argument) != rest.end()
             ? LaunchRequest::capture
             : LaunchRequest::show_settings;
}

void on_launch_request(App& app, LaunchRequest request) {
  switch (request) {
    case LaunchRequest::capture:
      request_capture(app);
      break;
    case LaunchRequest::show_settings:
      on_second_instance(app);
      break;
  }
}

}  // namespace tobrin::desktop
