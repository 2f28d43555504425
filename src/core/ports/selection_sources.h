// What the accessibility reading gives, and what the capture needs to know
// about the frontmost application. Called on the capture thread of a
// shortcut press, never on the main thread.
#pragma once

#include <optional>
#include <string>

#include "core/model/capture.h"

namespace tobrin::ports {

struct AccessibilitySelection {
  std::string text;  // normalized, never empty
  std::optional<std::string> context;
  // Device pixels: points only once the displays are known (main thread).
  std::optional<geometry::PixelRect> bounds;
};

// What the accessibility reader found: a selection, a password field (then
// nothing may be read by any other way either), or nothing.
struct AccessibilityReading {
  std::optional<AccessibilitySelection> selection;
  bool password_field = false;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The frontmost application's name; nullopt when it is this process, when
  // there is none or when it has no name.
  virtual std::optional<std::string> frontmost_app_name() = 0;
  virtual capture::Permission accessibility_permission() = 0;
  virtual void request_accessibility_permission() = 0;
};

}  // namespace tobrin::ports
