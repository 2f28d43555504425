// The clipboard path's mechanisms on X11: the active window, PRIMARY, the
// CLIPBOARD with its restore, and the copy keystroke through XTest; while a
// native Wayland application has the focus, the compositor's
// (clipboard_desktop_wayland.h). The rules that choose between them are
// capture::copy_selection.
#pragma once

#include <memory>

#include "core/desktop/desktop_session.h"
#include "core/ports/clipboard_desktop.h"
#include "platform/linux/atspi_reader.h"
#include "platform/linux/clipboard_desktop_wayland.h"
#include "platform/linux/clipboard_owner_x11.h"

namespace tobrin::platform {

class LinuxClipboardDesktop final : public ports::ClipboardDesktop {
 public:
  // `server` is the session's, known once at start. `accessibility` (may be
  // null, must outlive this object) names a native Wayland application where
  // the compositor does not.
  explicit LinuxClipboardDesktop(desktop::DisplayServer server,
                                 AtspiAccessibilityReader* accessibility = nullptr);
  // A private display connection per attempt; the compositor's session
  // when no X11 window is active in a Wayland session.
  std::unique_ptr<ports::ClipboardSession> open_session() override;
  bool sends_chord(std::string_view accelerator) const override;

 private:
  // Serves the restored clipboard for as long as the program runs.
  std::unique_ptr<x11::ClipboardOwner> owner_;
  desktop::DisplayServer server_;
  wayland::WaylandClipboardDesktop wayland_;
};

}  // namespace tobrin::platform
