// The frontmost application (X11, else the accessibility bus) and the
// accessibility permission, which Linux does not gate.
#pragma once

#include "core/ports/selection_sources.h"
#include "platform/linux/atspi_reader.h"

namespace tobrin::platform {

class LinuxWorkspace final : public ports::Workspace {
 public:
  // `accessibility` (may be null, must outlive this object) names the
  // application where no X11 window is active.
  explicit LinuxWorkspace(AtspiAccessibilityReader* accessibility = nullptr)
      : accessibility_(accessibility) {}

  // The localized Name of the active window's desktop entry, else its
  // WM_CLASS class (instance when the class is empty); absent when the
  // window belongs to this process. Without an active X11 window, the same
  // for the accessibility bus's active application (its name standing for
  // the class).
  std::optional<std::string> frontmost_app_name() override;
  capture::Permission accessibility_permission() override;
  void request_accessibility_permission() override;

 private:
  std::optional<std::string> accessible_app_name();

  AtspiAccessibilityReader* accessibility_;
};

}  // namespace tobrin::platform
