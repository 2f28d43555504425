// The clipboard path's mechanisms on X11: the active window, PRIMARY, the
// CLIPBOARD with its restore, and the copy keystroke through XTest; while a
// native Wayland application has the focus, the compositor's
// (clipboard_desktop_wayland.h). The rules that choose between them are
// capture::copy_selection.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/ports/clipboard_desktop.h"
#include "platform/linux/capture/atspi_reader.h"
#include "platform/linux/capture/wayland/clipboard_desktop_wayland.h"
#include "platform/linux/capture/x11/clipboard_owner_x11.h"
#include "platform/linux/rules/desktop_session.h"

namespace tobrin::platform {

class LinuxClipboardDesktop final : public ports::ClipboardDesktop {
 public:
  // `server` is the session's, known once at start. `accessibility` (may be
  // null, must outlive this object) names a native Wayland application where
  // the compositor does not.
  explicit LinuxClipboardDesktop(platform::DisplayServer server,
                                 AtspiAccessibilityReader* accessibility = nullptr);
  // A private display connection per attempt; the compositor's session
  // when no other program's X11 window is active and on screen in a Wayland
  // session.
  std::unique_ptr<ports::ClipboardSession> open_session() override;
  // In a Wayland session, the application id of the window the compositor
  // has activated, where it tells; nullopt elsewhere.
  std::optional<std::string> activated_wayland_app_id();
  bool sends_chord(std::string_view accelerator) const override;

 private:
  // Serves the restored clipboard for as long as the program runs.
  std::unique_ptr<x11::ClipboardOwner> owner_;
  platform::DisplayServer server_;
  wayland::WaylandClipboardDesktop wayland_;
};

}  // namespace tobrin::platform
