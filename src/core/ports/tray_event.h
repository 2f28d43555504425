// What the tray icon reports for a pointer event on it.
#pragma once

#include "core/geometry/geometry.h"

namespace tobrin::ports {

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::down;
  geometry::PixelRect icon_rect;  // device pixels
};

}  // namespace tobrin::ports
