// What a launch of the program asks for: a capture (`tobrin --capture`, the
// hook a desktop's own key binding runs) or, for any other launch, the
// settings window.
#pragma once

#include <span>
#include <string>

#include "core/desktop/app.h"

namespace tobrin::desktop {

enum class LaunchRequest { show_settings, capture };

inline constexpr const char* capture_argument = "--capture";

// `args` as the process received them, the program's own path first.
LaunchRequest launch_request(std::span<const std::string> args);

// A later launch handed to the running copy.
void on_launch_request(App& app, LaunchRequest request);

}  // namespace tobrin::desktop
