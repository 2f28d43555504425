#include "platform/linux/clipboard_copier_wayland.h"

#include "core/capture/clipboard_copy.h"
#include "core/capture/wait_clock.h"
#include "core/text/captured_text.h"
#include "platform/linux/copy_keyboard_wayland.h"
#include "platform/linux/pasteboard_wayland.h"
#include "platform/linux/terminal_windows.h"

namespace tobrin::platform::wayland {
namespace {

// Connecting and each roundtrip with the compositor (a busy one answers in
// well under this).
constexpr std::chrono::milliseconds link_limit{1000};
constexpr std::chrono::milliseconds primary_limit{400};
// The application first compiles the virtual keyboard's keymap, then copies:
// 50-300 ms on an idle machine, more on a busy one.
constexpr capture::ClipboardTimings timings{.change_wait = std::chrono::milliseconds(1000)};

}  // namespace

WaylandClipboardCopier::WaylandClipboardCopier(AppName app_name, TextFilter password_mask)
    : app_name_(std::move(app_name)), password_mask_(std::move(password_mask)) {}

WaylandClipboardCopier::~WaylandClipboardCopier() = default;

CompositorLink* WaylandClipboardCopier::link() {
  if (link_ && !link_->alive()) {
    link_.reset();
  }
  if (!link_) {
    link_ = CompositorLink::open(link_limit);
  }
  return link_.get();
}

std::optional<std::string> WaylandClipboardCopier::copy_selection() {
  const std::lock_guard lock(mutex_);
  CompositorLink* const compositor = link();
  // What changed since the last look (the window in front, the clipboard)
  // is in before anything is decided.
  if (compositor == nullptr || !compositor->sync(link_limit)) {
    return std::nullopt;
  }
  std::optional<std::string> app = compositor->activated_app_id();
  if (!app && app_name_) {
    app = app_name_();
  }
  if (!app) {
    return std::nullopt;
  }
  const CopyKeys keys = copy_keys_for_window(*app, *app);
  // A terminal without a safe copy keystroke: its selection is the primary
  // one. The compositor does not say who owns it, so it may be older than
  // the terminal's own; a masked password is still never taken.
  if (keys == CopyKeys::none) {
    const std::optional<std::string> primary =
        selection_text(*compositor, Selection::primary, primary_limit);
    std::optional<std::string> text =
        primary ? text::normalize_captured_text(*primary) : std::nullopt;
    if (text && password_mask_ && password_mask_(*text)) {
      return std::nullopt;
    }
    return text;
  }
  WaylandPasteboard pasteboard(*compositor);
  WaylandCopyKeyboard keyboard(*compositor, keys);
  capture::SteadyWaitClock clock;
  return capture::copy_selection_via_clipboard(pasteboard, keyboard, clock, timings);
}

}  // namespace tobrin::platform::wayland
