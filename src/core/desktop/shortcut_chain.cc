#include "core/desktop/shortcut_chain.h"

#include <utility>

namespace tobrin::desktop {

ShortcutChain::ShortcutChain(std::vector<ShortcutMechanism> order, Opener open)
    : order_(std::move(order)),
      open_(std::move(open)),
      mechanism_(order_.empty() ? ShortcutMechanism::manual : order_.back()) {
  (void)advance();
}

bool ShortcutChain::advance() {
  while (next_ < order_.size()) {
    const ShortcutMechanism mechanism = order_[next_++];
    auto opened = open_(mechanism);
    if (!opened) {
      continue;
    }
    if (current_) {
      retired_.push_back(std::move(current_));
    }
    current_ = std::move(opened);
    mechanism_ = mechanism;
    held_once_ = false;
    if (handler_) {
      current_->set_handler(handler_);
    }
    if (change_handler_) {
      current_->set_desktop_change_handler(change_handler_);
    }
    return true;
  }
  return false;
}

void ShortcutChain::set_handler(ports::HotkeyHandler handler) {
  handler_ = std::move(handler);
  if (current_) {
    current_->set_handler(handler_);
  }
}

void ShortcutChain::set_desktop_change_handler(ports::DesktopChangeHandler handler) {
  change_handler_ = std::move(handler);
  if (current_) {
    current_->set_desktop_change_handler(change_handler_);
  }
}

void ShortcutChain::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  waiting_.push_back({std::string(accelerator), std::move(done)});
  if (!asking_) {
    run_next();
  }
}

void ShortcutChain::run_next() {
  if (waiting_.empty() || !current_) {
    asking_ = false;
    // Nothing to ask: every request left is refused as unreadable would be.
    while (!waiting_.empty()) {
      Request request = std::move(waiting_.front());
      waiting_.pop_front();
      request.done(ports::Registration::unavailable);
    }
    return;
  }
  asking_ = true;
  Request request = std::move(waiting_.front());
  waiting_.pop_front();
  const std::string accelerator = request.accelerator;
  current_->register_shortcut(
      accelerator, [this, request = std::move(request)](ports::Registration result) mutable {
        answered(std::move(request), result);
      });
}

void ShortcutChain::answered(Request request, ports::Registration result) {
  if (result == ports::Registration::registered) {
    held_once_ = true;
  } else if (result == ports::Registration::unavailable && !held_once_ && advance()) {
    // The same request again, first in line, to the next way.
    waiting_.push_front(std::move(request));
    run_next();
    return;
  }
  auto done = std::move(request.done);
  asking_ = false;
  done(result);
  if (!asking_) {
    run_next();
  }
}

bool ShortcutChain::unregister_shortcut(std::string_view accelerator) {
  return current_ && current_->unregister_shortcut(accelerator);
}

ports::ShortcutSetup ShortcutChain::setup() {
  if (current_) {
    return current_->setup();
  }
  return {.mechanism = std::string(mechanism_name(mechanism_)),
          .instructions = std::nullopt,
          .needs_agreement = false,
          .agreed = false,
          .status = ports::ShortcutStatus::not_held};
}

bool ShortcutChain::answer_desktop_shortcut(std::string_view accelerator, bool agreed) {
  return current_ && current_->answer_desktop_shortcut(accelerator, agreed);
}

std::optional<std::string> ShortcutChain::desktop_shortcut() {
  return current_ ? current_->desktop_shortcut() : std::nullopt;
}

}  // namespace tobrin::desktop
