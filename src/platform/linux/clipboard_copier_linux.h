// The clipboard fallback on X11. The selection is read from PRIMARY when
// the focused application owns it (no keystroke at all); otherwise the
// application is made to copy, with the clipboard put back afterwards.
#pragma once

#include <memory>

#include "core/ports/selection_sources.h"
#include "platform/linux/x11_clipboard_owner.h"

namespace tobrin::platform {

class LinuxClipboardCopier final : public ports::ClipboardCopier {
 public:
  LinuxClipboardCopier();
  std::optional<std::string> copy_selection_via_clipboard() override;
  bool sends_chord(std::string_view accelerator) const override;

 private:
  // Serves the restored clipboard for as long as the program runs.
  std::unique_ptr<x11::ClipboardOwner> owner_;
};

}  // namespace tobrin::platform
