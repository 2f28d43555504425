#include "support/fake_hotkeys.h"

namespace tobrin::testing {

bool FakeHotkeys::register_shortcut(std::string_view accelerator) {
  bool ok = false;
  {
    const std::lock_guard held(mutex_);
    const std::string key(accelerator);
    ok = !key.empty() && !taken_.contains(key);
    if (ok) {
      registered_.insert(key);
    }
  }
  record({{"hotkey", "register"}, {"accelerator", std::string(accelerator)}, {"ok", ok}});
  return ok;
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

bool FakeHotkeys::answer_desktop_shortcut(std::string_view accelerator, bool agreed) {
  bool ok = false;
  {
    const std::lock_guard held(mutex_);
    ok = setup_.needs_agreement;
    if (ok) {
      setup_.agreed = agreed;
    }
  }
  record({{"hotkey", "answer"}, {"accelerator", std::string(accelerator)}, {"agreed", agreed}});
  return ok;
}

bool FakeHotkeys::fire(const std::string& accelerator, ports::KeyState state) {
  ports::HotkeyHandler handler;
  {
    const std::lock_guard held(mutex_);
    if (!registered_.contains(accelerator) || !handler_) {
      return false;
    }
    handler = handler_;
  }
  handler(accelerator, state);
  return true;
}

}  // namespace tobrin::testing
