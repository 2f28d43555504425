/*
 * Carries the shortcut through one way at a time and queues registrations so that a single one is
 * being asked. register_shortcut fills the queue, run_next sends its front to the current way, and
 * answered either reports the result or lets advance open another way and repeats the request.
 * Handlers are stored here so that they outlast a change of way.
 */
#include "core/desktop/shortcut_chain.h"

#include <utility>

namespace tobrin::desktop {

// The fallback mechanism is read from order_, already initialised, because the parameter has been
// moved from.
ShortcutChain::ShortcutChain(std::vector<ShortcutMechanism> order, Opener open)
    : order_(std::move(order)),
      open_(std::move(open)),
      mechanism_(order_.empty() ? ShortcutMechanism::by_hand : order_.back()) {
  (void)advance();
}

bool ShortcutChain::advance() {
  while (next_ < order_.size()) {
    // next_ moves on even when the way does not open, so each entry is tried at most once.
    const ShortcutMechanism mechanism = order_[next_++];
    ShortcutWay opened = open_(mechanism);
    if (!opened.hotkeys) {
      continue;
    }
    if (current_.hotkeys) {
      retired_.push_back(std::move(current_));
    }
    current_ = std::move(opened);
    mechanism_ = mechanism;
    held_once_ = false;
    // Handlers given before this way opened are passed on now; otherwise its key presses would
    // reach nobody.
    if (handler_) {
      current_.hotkeys->set_handler(handler_);
    }
    if (change_handler_ && current_.desktop_entry != nullptr) {
      current_.desktop_entry->set_change_handler(change_handler_);
    }
    return true;
  }
  return false;
}

void ShortcutChain::set_handler(ports::HotkeyHandler handler) {
  handler_ = std::move(handler);
  if (current_.hotkeys) {
    current_.hotkeys->set_handler(handler_);
  }
}

void ShortcutChain::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  waiting_.push_back({std::string(accelerator), std::move(done)});
  if (!asking_) {
    run_next();
  }
}

void ShortcutChain::run_next() {
  if (waiting_.empty() || !current_.hotkeys) {
    asking_ = false;
    // Nothing to ask: every request left is refused as unreadable would be.
    while (!waiting_.empty()) {
      // Taken off the queue before done runs, since done may register again and re-enter this
      // function.
      Request request = std::move(waiting_.front());
      waiting_.pop_front();
      request.done(ports::Registration::unavailable);
    }
    return;
  }
  // Set before asking, because a way may answer inside the call itself.
  asking_ = true;
  Request request = std::move(waiting_.front());
  waiting_.pop_front();
  // A separate copy, as the request moves into the callback while the way still reads the text.
  const std::string accelerator = request.accelerator;
  current_.hotkeys->register_shortcut(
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
    // asking_ stays true across the switch, so a request arriving meanwhile waits behind this one.
    run_next();
    return;
  }
  auto done = std::move(request.done);
  // Cleared before done so that a registration made from inside it starts at once; if that one is
  // still unanswered afterwards, asking_ is true again and the queue is left to it.
  asking_ = false;
  done(result);
  if (!asking_) {
    run_next();
  }
}

bool ShortcutChain::unregister_shortcut(std::string_view accelerator) {
  return current_.hotkeys && current_.hotkeys->unregister_shortcut(accelerator);
}

ports::ShortcutSetup ShortcutChain::setup() {
  if (current_.hotkeys) {
    return current_.hotkeys->setup();
  }
  return {.mechanism = mechanism_,
          .instructions = std::nullopt,
          .needs_agreement = false,
          .agreed = false,
          .status = ports::ShortcutStatus::not_held,
          .desktop_name = {}};
}

void ShortcutChain::set_change_handler(ports::DesktopChangeHandler handler) {
  change_handler_ = std::move(handler);
  if (current_.desktop_entry != nullptr) {
    current_.desktop_entry->set_change_handler(change_handler_);
  }
}

std::optional<std::string> ShortcutChain::keys() {
  return current_.desktop_entry != nullptr ? current_.desktop_entry->keys() : std::nullopt;
}

void ShortcutChain::answer(std::string_view accelerator, bool agreed, ports::AnswerDone done) {
  if (current_.desktop_entry == nullptr) {
    done(false);
    return;
  }
  current_.desktop_entry->answer(accelerator, agreed, std::move(done));
}

}  // namespace tobrin::desktop
