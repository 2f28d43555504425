// The global hotkey facility: combinations registered by accelerator string
// ("CommandOrControl+Shift+L"), one handler for every registered one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::ports {

enum class KeyState { pressed, released };

using HotkeyHandler = std::function<void(const std::string& accelerator, KeyState state)>;

// How a registration ended.
enum class Registration {
  registered,
  // The keys cannot be had: a string the facility cannot read, or keys that
  // another application or the system holds.
  taken,
  // This way of carrying the shortcut did not work at all: the desktop
  // refused the program, never answered or left the shortcut unbound
  // without saying why. Another way may still work.
  unavailable,
};
using RegistrationDone = std::function<void(Registration)>;

// Whether the saved keys reach the program now.
enum class ShortcutStatus {
  held,      // the mechanism holds them
  waiting,   // the desktop has not answered yet (it may be asking the user)
  not_held,  // nothing holds them: refused, unanswered, or not agreed to
  unknown,   // the user binds them in the desktop's own settings
};

// How the shortcut reaches the program.
enum class ShortcutMechanism {
  own_grab,           // a global grab of the program's own
  desktop_request,    // the desktop binds keys on request, and may ask the user
  desktop_service,    // the desktop's own global shortcut service
  desktop_settings,   // an entry in the desktop's shortcut settings, once the user agrees
  compositor_config,  // a line the user adds to the compositor's configuration
  by_hand,            // the user binds the command in the desktop's keyboard settings
};

// How the desktop carries the shortcut, as the settings window tells it.
struct ShortcutSetup {
  ShortcutMechanism mechanism = ShortcutMechanism::own_grab;
  // compositor_config: the configuration line; by_hand: the command to bind;
  // desktop_request: the desktop's own description of the keys it bound.
  std::optional<std::string> instructions;
  // desktop_settings: the entry is written only once the user agrees.
  bool needs_agreement = false;
  bool agreed = false;
  ShortcutStatus status = ShortcutStatus::held;
  // The desktop that holds the shortcut, by the name its users know it by,
  // where the settings window names it; empty where it speaks of "your
  // desktop".
  std::string desktop_name;

  bool operator==(const ShortcutSetup&) const = default;
};

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;
  // Installed once, before the first registration.
  virtual void set_handler(HotkeyHandler handler) = 0;
  // Answers through `done` exactly once: before returning where the desktop
  // answers in the call (a grab of the program's own), later on the main thread where the
  // desktop is asked over the bus. Never waits for the desktop itself. A
  // facility that ends first drops `done` uncalled.
  virtual void register_shortcut(std::string_view accelerator, RegistrationDone done) = 0;
  virtual bool unregister_shortcut(std::string_view accelerator) = 0;

  // How the shortcut reaches the program now.
  virtual ShortcutSetup setup() = 0;
};

}  // namespace tobrin::ports
