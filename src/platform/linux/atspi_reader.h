// The accessibility reader on AT-SPI2: the focused accessible of the active
// application and its Text interface.
#pragma once

#include <memory>
#include <mutex>

#include "platform/focused_element.h"
#include "platform/selection_sources.h"

namespace tobrin::platform {

// Asks toolkits to expose their accessibility (org.a11y.Status IsEnabled
// on the session's accessibility bus). Best effort.
void enable_desktop_accessibility();

// AT-SPI as the reading algorithm sees it. One instance per program; calls
// are serialized, and the AT-SPI connection runs on a private main context
// so the GTK main loop never touches it.
class AtspiDesktop final : public AccessibilityDesktop {
 public:
  void set_messaging_timeout(std::chrono::milliseconds timeout) override;
  std::unique_ptr<FocusedElement> focused_element() override;

  // AT-SPI's state is process-wide: held for the whole of one reading.
  static std::mutex& mutex();
  // Connects libatspi once; false when there is no accessibility bus.
  static bool ensure_connected();
};

class AtspiAccessibilityReader final : public AccessibilityReader {
 public:
  AtspiAccessibilityReader();
  std::optional<AccessibilitySelection> read_accessibility_selection() override;

 private:
  AtspiDesktop desktop_;
};

}  // namespace tobrin::platform
