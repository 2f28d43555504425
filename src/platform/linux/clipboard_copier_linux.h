// The clipboard path's mechanisms on X11: the active window, PRIMARY, the
// CLIPBOARD with its restore, and the copy keystroke through XTest. The
// rules that choose between them are capture::copy_selection.
#pragma once

#include <memory>

#include "core/ports/clipboard_desktop.h"
#include "platform/linux/x11_clipboard_owner.h"

namespace tobrin::platform {

class LinuxClipboardDesktop final : public ports::ClipboardDesktop {
 public:
  LinuxClipboardDesktop();
  // A private display connection per attempt.
  std::unique_ptr<ports::ClipboardSession> open_session() override;
  bool sends_chord(std::string_view accelerator) const override;

 private:
  // Serves the restored clipboard for as long as the program runs.
  std::unique_ptr<x11::ClipboardOwner> owner_;
};

}  // namespace tobrin::platform
