#include "platform/linux/capture/wayland/clipboard_desktop_wayland.h"

#include "platform/linux/capture/wayland/copy_keyboard_wayland.h"
#include "platform/linux/capture/wayland/pasteboard_wayland.h"

namespace tobrin::platform::wayland {
namespace {

// Connecting and each roundtrip with the compositor (a busy one answers in
// well under this).
constexpr std::chrono::milliseconds link_limit{1000};
constexpr std::chrono::milliseconds primary_limit{400};
// The application first compiles the virtual keyboard's keymap, then copies:
// 50-300 ms on an idle machine, more on a busy one.
constexpr std::chrono::milliseconds copy_wait{1000};

class WaylandClipboardSession final : public ports::ClipboardSession {
 public:
  WaylandClipboardSession(std::unique_lock<std::mutex> lock, CompositorLink& link,
                          std::optional<std::string> app)
      : lock_(std::move(lock)), link_(link), app_(std::move(app)) {}

  std::optional<ports::FocusedWindow> focused_window() override {
    if (!app_) {
      return std::nullopt;
    }
    return ports::FocusedWindow{{*app_}};
  }

  // The compositor does not say who owns the primary selection, so it may
  // be older than the focused terminal's own.
  bool focused_window_offers_selection() override { return app_.has_value(); }

  std::optional<std::string> offered_selection() override {
    return selection_text(link_, Selection::primary, primary_limit);
  }

  ports::Pasteboard& pasteboard() override {
    if (!pasteboard_) {
      pasteboard_ = std::make_unique<WaylandPasteboard>(link_);
    }
    return *pasteboard_;
  }

  std::unique_ptr<ports::CopyKeyboard> keyboard(ports::CopyKeys keys) override {
    return std::make_unique<WaylandCopyKeyboard>(link_, keys);
  }

  std::optional<std::chrono::milliseconds> copy_wait() const override { return wayland::copy_wait; }

 private:
  std::unique_lock<std::mutex> lock_;
  CompositorLink& link_;
  std::optional<std::string> app_;
  std::unique_ptr<WaylandPasteboard> pasteboard_;
};

}  // namespace

WaylandClipboardDesktop::WaylandClipboardDesktop(AppName app_name)
    : app_name_(std::move(app_name)) {}

WaylandClipboardDesktop::~WaylandClipboardDesktop() = default;

CompositorLink* WaylandClipboardDesktop::link() {
  if (link_ && !link_->alive()) {
    link_.reset();
  }
  if (!link_) {
    link_ = CompositorLink::open(link_limit);
  }
  return link_.get();
}

std::unique_ptr<ports::ClipboardSession> WaylandClipboardDesktop::open_session() {
  std::unique_lock lock(mutex_);
  CompositorLink* const compositor = link();
  // What changed since the last look (the window in front, the clipboard)
  // is in before anything is decided.
  if (compositor == nullptr || !compositor->sync(link_limit)) {
    return nullptr;
  }
  std::optional<std::string> app = compositor->activated_app_id();
  if (!app && app_name_) {
    app = app_name_();
  }
  return std::make_unique<WaylandClipboardSession>(std::move(lock), *compositor, std::move(app));
}

std::optional<std::string> WaylandClipboardDesktop::activated_app_id() {
  const std::lock_guard held(mutex_);
  CompositorLink* const compositor = link();
  if (compositor == nullptr || !compositor->sync(link_limit)) {
    return std::nullopt;
  }
  return compositor->activated_app_id();
}

}  // namespace tobrin::platform::wayland
