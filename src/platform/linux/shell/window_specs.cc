#include "platform/linux/shell/window_specs.h"

#include <algorithm>
#include <array>

namespace tobrin::platform {
namespace {

constexpr std::array<WindowSpec, 3> specs{{
    {.id = ports::WindowId::popup,
     .page = "popup.html",
     .title = "Tobrin",
     .width = 360,
     .height = 420,
     .always_on_top = true},
    // The panel page leaves its background clear; the desktop shows through.
    {.id = ports::WindowId::panel,
     .page = "panel.html",
     .title = "Tobrin",
     .width = 340,
     .height = 420,
     .transparent = true,
     .always_on_top = true,
     .sticky = true},
    {.id = ports::WindowId::settings,
     .page = "settings.html",
     .title = "Tobrin Settings",
     // Wide and low: the page's three columns show whole on a 1366 x 768 screen.
     .width = 1160,
     .height = 600,
     .min_width = 440,
     .min_height = 520,
     .resizable = true,
     .decorated = true,
     .centred = true},
}};

}  // namespace

std::span<const WindowSpec> window_specs() {
  return specs;
}

const WindowSpec* find_window_spec(ports::WindowId id) {
  const auto* found = std::find_if(specs.begin(), specs.end(),
                                   [id](const WindowSpec& spec) { return spec.id == id; });
  return found == specs.end() ? nullptr : found;
}

}  // namespace tobrin::platform
