// A hotkey facility in memory. Combinations marked taken (or empty strings)
// cannot be registered; every registration and removal is recorded as
// {"hotkey":"register"|"unregister","accelerator":A,"ok":BOOL}.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/ports/hotkeys.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class FakeHotkeys final : public ports::Hotkeys, public RecordingFake {
 public:
  void set_handler(ports::HotkeyHandler handler) override {
    const std::lock_guard held(mutex_);
    handler_ = std::move(handler);
  }
  bool register_shortcut(std::string_view accelerator) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  ports::ShortcutSetup setup() override {
    const std::lock_guard held(mutex_);
    return setup_;
  }
  // Recorded as {"hotkey":"answer","accelerator":A,"agreed":BOOL}; succeeds
  // only where the setup needs an agreement, which then follows the answer.
  bool answer_desktop_shortcut(std::string_view accelerator, bool agreed) override;

  void set_setup(ports::ShortcutSetup setup) {
    const std::lock_guard held(mutex_);
    setup_ = std::move(setup);
  }

  void mark_taken(std::string accelerator) {
    const std::lock_guard held(mutex_);
    taken_.insert(std::move(accelerator));
  }
  std::set<std::string> registered() const {
    const std::lock_guard held(mutex_);
    return registered_;
  }
  void set_desktop_change_handler(ports::DesktopChangeHandler handler) override {
    const std::lock_guard held(mutex_);
    change_handler_ = std::move(handler);
  }
  // What the desktop's settings hold for the shortcut when the program starts.
  std::optional<std::string> desktop_shortcut() override {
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
  mutable std::mutex mutex_;
  ports::HotkeyHandler handler_;
  ports::DesktopChangeHandler change_handler_;
  std::set<std::string> registered_;
  std::set<std::string> taken_;
  ports::ShortcutSetup setup_;
  std::optional<std::string> desktop_keys_;
};

}  // namespace tobrin::testing
