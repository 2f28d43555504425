// The frontmost application on X11 and the accessibility permission, which
// Linux does not gate.
#pragma once

#include "core/ports/selection_sources.h"

namespace tobrin::platform {

class LinuxWorkspace final : public ports::Workspace {
 public:
  // The localized Name of the active window's desktop entry, else its
  // WM_CLASS class (instance when the class is empty); absent when the
  // window belongs to this process.
  std::optional<std::string> frontmost_app_name() override;
  capture::Permission accessibility_permission() override;
  void request_accessibility_permission() override;
};

}  // namespace tobrin::platform
