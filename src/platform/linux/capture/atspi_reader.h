// The accessibility reader on AT-SPI2, spoken over D-Bus through a
// connection of its own (see docs/capture-linux.md for why not libatspi).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/ports/accessible_node.h"
#include "platform/linux/capture/atspi_bus.h"

namespace tobrin::platform {

// The active application's focused accessibles, found through the
// registry, the X11 active window's process and the Collection interface.
// Never this program's own accessibles.
class AtspiDesktop final : public ports::AccessibilityDesktop {
 public:
  explicit AtspiDesktop(AtspiBus& bus) : bus_(bus) {}
  void set_messaging_timeout(std::chrono::milliseconds timeout) override;
  std::vector<std::unique_ptr<ports::AccessibleNode>> focused_nodes() override;
  bool first_contact() override { return first_contact_; }

 private:
  AtspiBus& bus_;
  // The bus names of the applications asked so far; a name is never given
  // to another connection while the bus lives.
  std::set<std::string> met_;
  bool first_contact_ = false;
};

// An application as the accessibility bus knows it.
struct AccessibleApplication {
  std::string name;  // its root accessible's name (GTK: the application name)
  std::optional<pid_t> pid;
};

// The accessibility side of the desktop for as long as it lives: the
// switch turned on, the bus, and the focused objects the core reads the
// selection from (capture::read_selection over desktop()).
class AtspiAccessibilityReader final {
 public:
  AtspiAccessibilityReader();
  ports::AccessibilityDesktop& desktop() { return desktop_; }
  // The application with an active window, never this program: where no
  // other program's X11 window is active and on screen (a native Wayland
  // application has the focus) the bus still knows it.
  std::optional<AccessibleApplication> active_application();

 private:
  AccessibilitySwitch switch_;
  AtspiBus bus_;
  AtspiDesktop desktop_{bus_};
};

}  // namespace tobrin::platform
