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

// The desktop's own settings gave the shortcut other keys (the user edited
// GNOME's custom shortcut): the new combination as an accelerator string.
using DesktopChangeHandler = std::function<void(const std::string& accelerator)>;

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

// How the desktop carries the shortcut, as the settings window tells it.
struct ShortcutSetup {
  // "x11" (a grab of the program's own), "portal", "kde", "gnome" (a custom
  // shortcut in GNOME's settings), "compositor" (a line in its
  // configuration) or "manual" (the desktop's keyboard settings by hand).
  std::string mechanism = "x11";
  // compositor: the configuration line; manual: the command to bind;
  // portal: the desktop's own description of the keys it bound.
  std::optional<std::string> instructions;
  // gnome: the custom shortcut is written only once the user agrees.
  bool needs_agreement = false;
  bool agreed = false;
  ShortcutStatus status = ShortcutStatus::held;

  bool operator==(const ShortcutSetup&) const = default;
};

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;
  // Installed once, before the first registration.
  virtual void set_handler(HotkeyHandler handler) = 0;
  // Answers through `done` exactly once: before returning where the desktop
  // answers in the call (an X11 grab), later on the main thread where the
  // desktop is asked over the bus. Never waits for the desktop itself. A
  // facility that ends first drops `done` uncalled.
  virtual void register_shortcut(std::string_view accelerator, RegistrationDone done) = 0;
  virtual bool unregister_shortcut(std::string_view accelerator) = 0;

  // Installed once, where the desktop's settings can change the keys; runs
  // on the main thread. Kept by the overrides, hence by value.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void set_desktop_change_handler(DesktopChangeHandler /*handler*/) {}
  // The keys the desktop's own settings hold for the shortcut now, as an
  // accelerator string, where they read as one: they may have been changed
  // there while the program was not running.
  virtual std::optional<std::string> desktop_shortcut() { return std::nullopt; }

  // A global grab of the program's own unless the desktop carries it.
  virtual ShortcutSetup setup() { return {}; }
  // The user's answer where the desktop's own shortcut needs one: write it
  // for `accelerator` (true) or remove it (false). False when it failed or
  // nothing needs an answer.
  virtual bool answer_desktop_shortcut(std::string_view /*accelerator*/, bool /*agreed*/) {
    return false;
  }
};

}  // namespace tobrin::ports
