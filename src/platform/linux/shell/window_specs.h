// The fixed set of windows: what each one looks like when it is created.
#pragma once

#include <span>
#include <string_view>

namespace tobrin::platform {

struct WindowSpec {
  std::string_view label;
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
  bool skip_taskbar = false;
  bool centred = false;
};

std::span<const WindowSpec> window_specs();
const WindowSpec* find_window_spec(std::string_view label);

}  // namespace tobrin::platform
