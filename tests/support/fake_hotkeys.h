// A hotkey facility in memory, with the desktop's own shortcut entry. Combinations marked taken (or
// empty strings) cannot be registered; every registration and removal is recorded as
// {"hotkey":"register"|"unregister","accelerator":A,"ok":BOOL}, a
// registration once it is answered. It answers in the call, or, told to
// answer later, when answer_waiting() says so, as a desktop that asks the
// user first does.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/ports/desktop_shortcut.h"
#include "core/ports/hotkeys.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class FakeHotkeys final : public ports::Hotkeys,
                          public ports::DesktopShortcut,
                          public RecordingFake {
 public:
  void set_handler(ports::HotkeyHandler handler) override {
    const std::lock_guard held(mutex_);
    handler_ = std::move(handler);
  }
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  // The setup given to set_setup; its status, unless set_status chose one,
  // follows the registrations: held, waiting while one is unanswered and
  // none held, not_held.
  ports::ShortcutSetup setup() override;
  // Recorded as {"hotkey":"answer","accelerator":A,"agreed":BOOL}; succeeds
  // only where the setup needs an agreement, which then follows the answer.
  // Answers in the call.
  void answer(std::string_view accelerator, bool agreed, ports::AnswerDone done) override;

  void set_setup(ports::ShortcutSetup setup) {
    const std::lock_guard held(mutex_);
    setup_ = std::move(setup);
  }

  void set_status(ports::ShortcutStatus status) {
    const std::lock_guard held(mutex_);
    status_ = status;
  }

  void mark_taken(std::string accelerator) {
    const std::lock_guard held(mutex_);
    taken_.insert(std::move(accelerator));
  }
  // Every registration answers "unavailable" (a desktop that never binds).
  void set_unavailable(bool unavailable) {
    const std::lock_guard held(mutex_);
    unavailable_ = unavailable;
  }
  // Registrations wait for answer_waiting() instead of answering in the call.
  void answer_later(bool later) {
    const std::lock_guard held(mutex_);
    later_ = later;
  }
  // Answers the registrations waiting, oldest first, as the fake decides
  // (or `result` for all of them); answers how many there were.
  std::size_t answer_waiting(std::optional<ports::Registration> result = std::nullopt);
  std::size_t waiting() const {
    const std::lock_guard held(mutex_);
    return waiting_.size();
  }
  std::set<std::string> registered() const {
    const std::lock_guard held(mutex_);
    return registered_;
  }
  void set_change_handler(ports::DesktopChangeHandler handler) override {
    const std::lock_guard held(mutex_);
    change_handler_ = std::move(handler);
  }
  // What the desktop's settings hold for the shortcut when the program starts.
  std::optional<std::string> keys() override {
    const std::lock_guard held(mutex_);
    return desktop_keys_;
  }
  void set_desktop_shortcut(std::optional<std::string> accelerator) {
    const std::lock_guard held(mutex_);
    desktop_keys_ = std::move(accelerator);
  }
  // The user gives the shortcut `accelerator` in the desktop's settings.
  void change_in_desktop(const std::string& accelerator) {
    ports::DesktopChangeHandler handler;
    {
      const std::lock_guard held(mutex_);
      handler = change_handler_;
    }
    if (handler) {
      handler(accelerator);
    }
  }

  // The key event of a registered combination; false when none is.
  bool fire(const std::string& accelerator, ports::KeyState state);

 private:
  struct Waiting {
    std::string accelerator;
    ports::RegistrationDone done;
  };
  // Decides a registration and records it; under no lock.
  ports::Registration answer(const std::string& accelerator,
                             std::optional<ports::Registration> forced);

  mutable std::mutex mutex_;
  ports::HotkeyHandler handler_;
  ports::DesktopChangeHandler change_handler_;
  std::set<std::string> registered_;
  std::set<std::string> taken_;
  bool unavailable_ = false;
  bool later_ = false;
  std::deque<Waiting> waiting_;
  ports::ShortcutSetup setup_;
  std::optional<std::string> desktop_keys_;
  std::optional<ports::ShortcutStatus> status_;
};

}  // namespace tobrin::testing
