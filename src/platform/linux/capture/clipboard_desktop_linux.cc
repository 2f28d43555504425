/*
 * Opens one clipboard session per attempt and picks the window system it works through. An X11
 * session gets its own display connection and looks up the other program's active window once,
 * when it is built; its methods then work from that result. If there is no such window in a
 * Wayland session, the Wayland desktop opens the session instead. X11 sessions borrow the one
 * clipboard owner held by the desktop object, so they must not outlive it.
 */
#include "platform/linux/capture/clipboard_desktop_linux.h"

#include <X11/Xatom.h>

#include "core/desktop/chord.h"
#include "platform/linux/capture/x11/copy_keyboard_x11.h"
#include "platform/linux/capture/x11/pasteboard_x11.h"
#include "platform/linux/capture/x11/selection_reader_x11.h"
#include "platform/linux/x11/active_window_x11.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform {
namespace {

// Member order matters: display_ comes first because window_ is looked up through it, and it is
// destroyed last, after the pasteboard that uses the connection.
class X11ClipboardSession final : public ports::ClipboardSession {
 public:
  X11ClipboardSession(x11::DisplayPtr display, x11::ClipboardOwner& owner)
      : display_(std::move(display)),
        owner_(owner),
        window_(x11::foreign_active_window(display_.get())) {}

  std::optional<ports::FocusedWindow> focused_window() override {
    if (!window_) {
      return std::nullopt;
    }
    return ports::FocusedWindow{{window_->instance, window_->app_class}};
  }

  bool focused_window_offers_selection() override {
    const Window owner = XGetSelectionOwner(display_.get(), XA_PRIMARY);
    // PRIMARY may still belong to a program the user has left, so its owner must be the same X
    // client as the active window. None means nobody owns it.
    return window_ && owner != None && x11::same_client(display_.get(), owner, window_->id);
  }

  std::optional<std::string> offered_selection() override {
    x11::SelectionReader reader(display_.get());
    return reader.text(XA_PRIMARY);
  }

  ports::Pasteboard& pasteboard() override {
    // Built on first use and then kept, so repeated calls within a session return the same object.
    if (!pasteboard_) {
      pasteboard_ = std::make_unique<x11::X11Pasteboard>(display_.get(), owner_);
    }
    return *pasteboard_;
  }

  std::unique_ptr<ports::CopyKeyboard> keyboard(ports::CopyKeys keys) override {
    return std::make_unique<x11::X11CopyKeyboard>(display_.get(), keys);
  }

 private:
  x11::DisplayPtr display_;
  x11::ClipboardOwner& owner_;
  std::optional<x11::ActiveWindow> window_;
  std::unique_ptr<x11::X11Pasteboard> pasteboard_;
};

}  // namespace

LinuxClipboardDesktop::LinuxClipboardDesktop(platform::DisplayServer server,
                                             AtspiAccessibilityReader* accessibility)
    : owner_(std::make_unique<x11::ClipboardOwner>()),
      server_(server),
      wayland_([accessibility]() -> std::optional<std::string> {
        if (accessibility == nullptr) {
          return std::nullopt;
        }
        const auto app = accessibility->active_application();
        return app ? std::optional(app->name) : std::nullopt;
      }) {}

std::unique_ptr<ports::ClipboardSession> LinuxClipboardDesktop::open_session() {
  x11::DisplayPtr display = x11::open_display();
  if (!display) {
    return nullptr;
  }
  auto session = std::make_unique<X11ClipboardSession>(std::move(display), *owner_);
  // A native Wayland application has the focus: an X11 keystroke would go
  // to whichever XWayland window the X server still counts as focused (ours
  // too, after it closed).
  if (!session->focused_window() && server_ == platform::DisplayServer::wayland) {
    // Returning here destroys the X11 session and closes its display connection.
    return wayland_.open_session();
  }
  return session;
}

std::optional<std::string> LinuxClipboardDesktop::activated_wayland_app_id() {
  if (server_ != platform::DisplayServer::wayland) {
    return std::nullopt;
  }
  return wayland_.activated_app_id();
}

bool LinuxClipboardDesktop::sends_chord(std::string_view accelerator) const {
  return desktop::is_copy_chord(accelerator);
}

}  // namespace tobrin::platform
