// The clipboard fallback on X11. The selection is read from PRIMARY when
// the focused application owns it (no keystroke at all); otherwise the
// application is made to copy, with the clipboard put back afterwards. A
// native Wayland application with the focus is left to the compositor's
// clipboard path (clipboard_copier_wayland.h).
#pragma once

#include <memory>

#include "core/ports/selection_sources.h"
#include "platform/linux/atspi_reader.h"
#include "platform/linux/clipboard_copier_wayland.h"
#include "platform/linux/x11_clipboard_owner.h"

namespace tobrin::platform {

class LinuxClipboardCopier final : public ports::ClipboardCopier {
 public:
  // `accessibility` (may be null, must outlive this object) names a native
  // Wayland application where the compositor does not.
  explicit LinuxClipboardCopier(AtspiAccessibilityReader* accessibility = nullptr);
  std::optional<std::string> copy_selection_via_clipboard() override;
  bool sends_chord(std::string_view accelerator) const override;

 private:
  // Serves the restored clipboard for as long as the program runs.
  std::unique_ptr<x11::ClipboardOwner> owner_;
  // A native Wayland application has the focus.
  wayland::WaylandClipboardCopier wayland_;
};

}  // namespace tobrin::platform
