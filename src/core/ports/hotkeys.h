// The global hotkey facility: combinations registered by accelerator string
// ("CommandOrControl+Shift+L"), one handler for every registered one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tobrin::ports {

enum class KeyState { pressed, released };

using HotkeyHandler = std::function<void(const std::string& accelerator, KeyState state)>;

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;
  // Installed once, before the first registration.
  virtual void set_handler(HotkeyHandler handler) = 0;
  // False when the string cannot be read or the combination is held by
  // someone else.
  virtual bool register_shortcut(std::string_view accelerator) = 0;
  virtual bool unregister_shortcut(std::string_view accelerator) = 0;
};

}  // namespace tobrin::ports
