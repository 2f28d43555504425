// The window layer the core drives: the three windows, the
// displays and the pointer, the application's mode and its end. Every method
// is called on the main thread; other threads hand work over with
// run_on_main().
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"

namespace tobrin::ports {

// The card, the panel dropped from the tray icon, and the settings window.
enum class WindowId { popup, panel, settings };

inline constexpr std::array<WindowId, 3> every_window{WindowId::popup, WindowId::panel,
                                                      WindowId::settings};

// The window's label: what the pages, the harness and the tests call it.
constexpr std::string_view window_label(WindowId id) {
  switch (id) {
    case WindowId::popup:
      return "popup";
    case WindowId::panel:
      return "panel";
    case WindowId::settings:
      return "settings";
  }
  return "";
}

// The window a label names, exactly as window_label spells it.
constexpr std::optional<WindowId> window_from_label(std::string_view label) {
  for (const WindowId id : every_window) {
    if (window_label(id) == label) {
      return id;
    }
  }
  return std::nullopt;
}

using WindowResult = tl::expected<void, std::string>;

// What the desktop reports of a window.
enum class WindowEvent { close_requested, focus_gained, focus_lost };

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual bool has_window(WindowId window) = 0;
  virtual WindowResult show(WindowId window) = 0;
  virtual WindowResult hide(WindowId window) = 0;
  // Un-minimizes the window when it was minimized.
  virtual WindowResult restore(WindowId window) = 0;
  virtual WindowResult focus(WindowId window) = 0;
  virtual tl::expected<bool, std::string> is_visible(WindowId window) = 0;
  // Geometry in points, in global desktop coordinates.
  virtual tl::expected<geometry::Point, std::string> position(WindowId window) = 0;
  virtual tl::expected<geometry::Size, std::string> size(WindowId window) = 0;
  virtual WindowResult set_size(WindowId window, geometry::Size size) = 0;
  virtual WindowResult set_position(WindowId window, geometry::Point position) = 0;

  virtual std::vector<geometry::PixelDisplay> displays() = 0;
  // The mouse pointer in device pixels, when it can be read.
  virtual std::optional<geometry::PixelPoint> pointer_position() = 0;
  virtual std::optional<double> main_display_scale() = 0;

  // Regular: the program shows as an application of its own while the
  // settings window is open (a taskbar or Dock entry, the app switcher).
  // Accessory: only the tray icon stands for it.
  virtual void set_regular_mode(bool regular) = 0;
  // Lets the application that was active before ours have the focus again,
  // unless another application is active by now.
  virtual void hide_application() = 0;
  // Runs `task` on the main thread; dropped when the event loop has ended.
  virtual void run_on_main(std::function<void()> task) = 0;
  // Ends the event loop; the process then exits with `status`.
  virtual void request_exit(int status) = 0;
};

}  // namespace tobrin::ports
