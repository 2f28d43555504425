// What the clipboard path drives on a desktop: the focused window, the
// selection it offers without a keystroke, the clipboard and a keyboard. Mechanisms only; which
// of them a capture uses, and in what order, is decided by the core
// (capture/selection_copy.h). Called on a capture thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/pasteboard.h"

namespace tobrin::ports {

// The window with the keyboard focus, by the names its desktop gives it
// (its application's names, as the platform's terminal list spells them).
struct FocusedWindow {
  std::vector<std::string> names;
};

// One attempt's view of the desktop, open for as long as the attempt runs.
class ClipboardSession {
 public:
  virtual ~ClipboardSession() = default;
  // nullopt when no window this session can reach has the focus.
  virtual std::optional<FocusedWindow> focused_window() = 0;
  // True when the focused window offers its selection without a keystroke
  // (a selection the platform keeps apart from the clipboard, owned by that
  // window's own client); false without a focused window or such a selection.
  virtual bool focused_window_offers_selection() = 0;
  // That selection as UTF-8 text, as the window gave it.
  virtual std::optional<std::string> offered_selection() = 0;
  virtual Pasteboard& pasteboard() = 0;
  // A keyboard posting `keys` to the focused window; never called with
  // CopyKeys::none.
  virtual std::unique_ptr<CopyKeyboard> keyboard(CopyKeys keys) = 0;
  // How long the application may take to copy after the keystroke, where
  // the mechanism makes it slower than usual.
  virtual std::optional<std::chrono::milliseconds> copy_wait() const { return std::nullopt; }
};

class ClipboardDesktop {
 public:
  virtual ~ClipboardDesktop() = default;
  // nullptr when the desktop cannot be reached (no display).
  virtual std::unique_ptr<ClipboardSession> open_session() = 0;
  // True when `accelerator` names a keystroke that the copy itself posts:
  // as the global shortcut it would fire again at every copy.
  virtual bool sends_chord(std::string_view accelerator) const = 0;
};

}  // namespace tobrin::ports
