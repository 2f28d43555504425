#include "platform/linux/shell/window_specs.h"

#include <algorithm>
#include <array>

#include "core/ports/window_shell.h"

namespace tobrin::platform {
namespace {

constexpr std::array<WindowSpec, 3> specs{{
    {.label = ports::popup_window,
     .page = "popup.html",
     .title = "Tobrin",
     .width = 360,
     .height = 420,
     .always_on_top = true,
     .skip_taskbar = true},
    // The panel page leaves its background clear; the desktop shows through.
    {.label = ports::panel_window,
     .page = "panel.html",
     .title = "Tobrin",
     .width = 340,
     .height = 420,
     .transparent = true,
     .always_on_top = true,
     .sticky = true,
     .skip_taskbar = true},
    // In the taskbar only while shown: set_regular_mode() flips skip_taskbar.
    {.label = ports::settings_window,
     .page = "settings.html",
     .title = "Tobrin Settings",
     // Wide and low: the page's three columns show whole on a 1366 x 768 screen.
     .width = 1160,
     .height = 600,
     .min_width = 440,
     .min_height = 520,
     .resizable = true,
     .decorated = true,
     .skip_taskbar = true,
     .centred = true},
}};

}  // namespace

std::span<const WindowSpec> window_specs() {
  return specs;
}

const WindowSpec* find_window_spec(std::string_view label) {
  const auto* found = std::find_if(specs.begin(), specs.end(),
                                   [label](const WindowSpec& spec) { return spec.label == label; });
  return found == specs.end() ? nullptr : found;
}

}  // namespace tobrin::platform
