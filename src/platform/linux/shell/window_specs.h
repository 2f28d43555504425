// The fixed set of windows: what each one looks like when it is created
// (how each one lives is desktop::window_rules).
#pragma once

#include <span>
#include <string_view>

#include "core/ports/window_shell.h"

namespace tobrin::platform {

struct WindowSpec {
  ports::WindowId id = ports::WindowId::popup;
  std::string_view page;  // under tobrin://app/
  std::string_view title;
  int width = 0;  // points
  int height = 0;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = false;
  bool decorated = false;
  bool transparent = false;  // RGBA visual, clear background
  bool always_on_top = false;
  bool sticky = false;  // on every workspace
  bool centred = false;
};

std::span<const WindowSpec> window_specs();
const WindowSpec* find_window_spec(ports::WindowId id);

}  // namespace tobrin::platform
