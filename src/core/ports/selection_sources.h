// The two ways of reading another application's selection, and what the
// capture needs to know about the frontmost application. Called on the
// capture thread of a shortcut press, never on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/capture/capture.h"

namespace tobrin::ports {

struct AccessibilitySelection {
  std::string text;  // normalized, never empty
  std::optional<std::string> context;
  std::optional<geometry::Rect> bounds;
};

// What the accessibility reader found: a selection, a password field (then
// nothing may be read by any other way either), or nothing.
struct AccessibilityReading {
  std::optional<AccessibilitySelection> selection;
  bool password_field = false;
};

class AccessibilityReader {
 public:
  virtual ~AccessibilityReader() = default;
  virtual AccessibilityReading read_focused_selection() = 0;
  // The selection alone, or nullopt to let the clipboard try.
  std::optional<AccessibilitySelection> read_accessibility_selection() {
    return read_focused_selection().selection;
  }
};

class ClipboardCopier {
 public:
  virtual ~ClipboardCopier() = default;
  // The selection copied through the clipboard, normalized, with the
  // clipboard put back as it was; nullopt when nothing was copied.
  virtual std::optional<std::string> copy_selection_via_clipboard() = 0;
  // True when `accelerator` names a keystroke that the copy itself posts:
  // as the global shortcut it would fire again at every copy.
  virtual bool sends_chord(std::string_view accelerator) const = 0;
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
