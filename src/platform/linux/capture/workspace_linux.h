// The frontmost application (X11, else the accessibility bus, else the
// Wayland compositor) and the accessibility permission, which Linux does not
// gate.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/ports/selection_sources.h"
#include "platform/linux/capture/atspi_reader.h"

namespace tobrin::platform {

class LinuxWorkspace final : public ports::Workspace {
 public:
  // The application id of the window the compositor has activated, where a
  // Wayland compositor tells it.
  using WaylandAppId = std::function<std::optional<std::string>()>;

  // `accessibility` (may be null, must outlive this object) names the
  // application where no other program's X11 window is active; `app_id`
  // (may be empty) names it where the bus does not know it either.
  explicit LinuxWorkspace(AtspiAccessibilityReader* accessibility = nullptr,
                          WaylandAppId app_id = {})
      : accessibility_(accessibility), app_id_(std::move(app_id)) {}

  // The localized Name of the active window's desktop entry, else its
  // WM_CLASS class (instance when the class is empty). This program's own
  // windows never count: where the X11 active window is ours or stale (gone,
  // hidden), the same for the accessibility bus's active application (its
  // name standing for the class), and where the bus knows none either and
  // no window of ours is on screen and active, for the compositor's
  // activated application id.
  std::optional<std::string> frontmost_app_name() override;
  capture::Permission accessibility_permission() override;
  void request_accessibility_permission() override;

 private:
  std::optional<std::string> accessible_app_name();
  std::optional<std::string> compositor_app_name();

  AtspiAccessibilityReader* accessibility_;
  WaylandAppId app_id_;
};

}  // namespace tobrin::platform
