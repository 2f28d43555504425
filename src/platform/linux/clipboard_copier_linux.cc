#include "platform/linux/clipboard_copier_linux.h"

#include <X11/Xatom.h>

#include "core/capture/clipboard_copy.h"
#include "core/capture/wait_clock.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"
#include "platform/linux/accelerator_x11.h"
#include "platform/linux/session_kind_linux.h"
#include "platform/linux/terminal_windows.h"
#include "platform/linux/x11_active_window.h"
#include "platform/linux/x11_copy_keyboard.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_pasteboard.h"
#include "platform/linux/x11_selection_reader.h"

namespace tobrin::platform {
namespace {

// A password entry's selection reaches PRIMARY as its mask characters
// (GTK: U+25CF or U+2022); such a text is never what the user selected.
bool is_password_mask(std::string_view text) {
  constexpr std::u32string_view masks = U"\u25CF\u2022\u2217*";
  const text::Decoded first = text::decode_utf8_at(text, 0);
  if (masks.find(first.scalar) == std::u32string_view::npos) {
    return false;
  }
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_utf8_at(text, i);
    if (d.scalar != first.scalar) {
      return false;
    }
    i += d.length;
  }
  return true;
}

}  // namespace

bool LinuxClipboardCopier::sends_chord(std::string_view accelerator) const {
  return is_copy_chord(accelerator);
}

LinuxClipboardCopier::LinuxClipboardCopier(AtspiAccessibilityReader* accessibility)
    : owner_(std::make_unique<x11::ClipboardOwner>()),
      wayland_(
          [accessibility]() -> std::optional<std::string> {
            if (accessibility == nullptr) {
              return std::nullopt;
            }
            const auto app = accessibility->active_application();
            return app ? std::optional(app->name) : std::nullopt;
          },
          is_password_mask) {}

std::optional<std::string> LinuxClipboardCopier::copy_selection_via_clipboard() {
  const x11::DisplayPtr display = x11::open_display();
  if (!display) {
    return std::nullopt;
  }
  const std::optional<x11::ActiveWindow> window = x11::active_window(display.get());
  // A native Wayland application has the focus: an X11 keystroke would go
  // to whichever XWayland window the X server still counts as focused.
  if (!window && current_desktop_session().server == desktop::DisplayServer::wayland) {
    return wayland_.copy_selection();
  }

  const CopyKeys keys =
      window ? copy_keys_for_window(window->instance, window->app_class) : CopyKeys::control_c;
  // Applications keep owning PRIMARY after their text is deselected, so it
  // can hold an old selection (or a browser's password): it is read only in
  // terminals that get no copy keystroke, whose selection is nowhere else.
  if (keys == CopyKeys::none) {
    const Window owner = XGetSelectionOwner(display.get(), XA_PRIMARY);
    if (owner == None || !x11::same_client(display.get(), owner, window->id)) {
      return std::nullopt;
    }
    x11::SelectionReader reader(display.get());
    const std::optional<std::string> primary = reader.text(XA_PRIMARY);
    if (!primary) {
      return std::nullopt;
    }
    std::optional<std::string> text = text::normalize_captured_text(*primary);
    if (text && is_password_mask(*text)) {
      return std::nullopt;
    }
    return text;
  }

  x11::X11Pasteboard pasteboard(display.get(), *owner_);
  x11::X11CopyKeyboard keyboard(display.get(), keys);
  capture::SteadyWaitClock clock;
  return capture::copy_selection_via_clipboard(pasteboard, keyboard, clock);
}

}  // namespace tobrin::platform
