/*
 * Registrations are either decided in the call or queued until answer_waiting() drains them. Both
 * paths go through the private answer(), which updates the registered set and records the outcome.
 * The test's settings, the queue and the set share one mutex, and it is released before any
 * completion callback or key handler runs, so those may call back into the fake.
 */
#include "support/fake_hotkeys.h"

namespace tobrin::testing {

void FakeHotkeys::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  {
    const std::lock_guard held(mutex_);
    if (later_) {
      waiting_.push_back({std::string(accelerator), std::move(done)});
      return;
    }
  }
  done(answer(std::string(accelerator), std::nullopt));
}

ports::Registration FakeHotkeys::answer(const std::string& accelerator,
                                        std::optional<ports::Registration> forced) {
  ports::Registration result = ports::Registration::registered;
  {
    const std::lock_guard held(mutex_);
    // A forced result skips the checks below. Otherwise taken wins over unavailable, and a
    // combination that is already registered is answered registered again.
    if (forced) {
      result = *forced;
    } else if (accelerator.empty() || taken_.contains(accelerator)) {
      result = ports::Registration::taken;
    } else if (unavailable_) {
      result = ports::Registration::unavailable;
    }
    if (result == ports::Registration::registered) {
      registered_.insert(accelerator);
    }
  }
  record({{"hotkey", "register"},
          {"accelerator", accelerator},
          {"ok", result == ports::Registration::registered}});
  return result;
}

std::size_t FakeHotkeys::answer_waiting(std::optional<ports::Registration> result) {
  std::deque<Waiting> answering;
  {
    const std::lock_guard held(mutex_);
    // Swapping empties waiting_ before any callback runs, so a registration queued from a callback
    // waits for the next call instead of joining this loop.
    answering.swap(waiting_);
  }
  for (Waiting& each : answering) {
    each.done(answer(each.accelerator, result));
  }
  return answering.size();
}

ports::ShortcutSetup FakeHotkeys::setup() {
  const std::lock_guard held(mutex_);
  ports::ShortcutSetup setup = setup_;
  if (status_) {
    setup.status = *status_;
  } else if (!registered_.empty()) {
    setup.status = ports::ShortcutStatus::held;
  } else {
    setup.status =
        waiting_.empty() ? ports::ShortcutStatus::not_held : ports::ShortcutStatus::waiting;
  }
  return setup;
}

bool FakeHotkeys::unregister_shortcut(std::string_view accelerator) {
  bool ok = false;
  {
    const std::lock_guard held(mutex_);
    ok = registered_.erase(std::string(accelerator)) > 0;
  }
  record({{"hotkey", "unregister"}, {"accelerator", std::string(accelerator)}, {"ok", ok}});
  return ok;
}

void FakeHotkeys::answer(std::string_view accelerator, bool agreed, ports::AnswerDone done) {
  bool ok = false;
  {
    const std::lock_guard held(mutex_);
    // Without a needed agreement the stored value stays as it was and the caller gets false, yet
    // the answer is still recorded.
    ok = setup_.needs_agreement;
    if (ok) {
      setup_.agreed = agreed;
    }
  }
  record({{"hotkey", "answer"}, {"accelerator", std::string(accelerator)}, {"agreed", agreed}});
  done(ok);
}

bool FakeHotkeys::fire(const std::string& accelerator, ports::KeyState state) {
  ports::HotkeyHandler handler;
  {
    const std::lock_guard held(mutex_);
    if (!registered_.contains(accelerator) || !handler_) {
      return false;
    }
    // The copy lets the handler run unlocked; one that registers or unregisters would otherwise
    // deadlock on the mutex.
    handler = handler_;
  }
  handler(accelerator, state);
  return true;
}

}  // namespace tobrin::testing
