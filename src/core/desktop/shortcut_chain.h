// The desktop's ways of carrying the shortcut, tried in turn. The first one
// that opens is asked for the shortcut; while it has never held one, an
// answer "unavailable" (the desktop refused the program, never answered, or
// left the shortcut unbound) hands the same request to the next one that
// opens. A way that has held the shortcut stays: its later refusals are the
// user's to see ("taken").
//
// Where the way in use keeps the shortcut in the desktop's own settings, the
// chain answers for that entry too; otherwise as a desktop that holds none.
//
// Main thread: every call, and the answers of the ways it holds.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/desktop_shortcut.h"
#include "core/ports/hotkeys.h"

namespace tobrin::desktop {

using ports::ShortcutMechanism;

// One way of carrying the shortcut, as opened.
struct ShortcutWay {
  std::unique_ptr<ports::Hotkeys> hotkeys;
  // The entry in the desktop's settings where this way keeps one; owned by
  // `hotkeys` (or living as long).
  ports::DesktopShortcut* desktop_entry = nullptr;
};

class ShortcutChain final : public ports::Hotkeys, public ports::DesktopShortcut {
 public:
  // Opens one way; a way without hotkeys when this desktop does not offer it.
  using Opener = std::function<ShortcutWay(ShortcutMechanism)>;

  // Opens the first way of `order` that opens.
  ShortcutChain(std::vector<ShortcutMechanism> order, Opener open);
  ~ShortcutChain() override = default;
  ShortcutChain(const ShortcutChain&) = delete;
  ShortcutChain& operator=(const ShortcutChain&) = delete;
  ShortcutChain(ShortcutChain&&) = delete;
  ShortcutChain& operator=(ShortcutChain&&) = delete;

  void set_handler(ports::HotkeyHandler handler) override;
  // One registration at a time: a later one waits until the earlier one is
  // answered, so it goes to the way that answered.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  ports::ShortcutSetup setup() override;

  void set_change_handler(ports::DesktopChangeHandler handler) override;
  std::optional<std::string> keys() override;
  void answer(std::string_view accelerator, bool agreed, ports::AnswerDone done) override;

 private:
  struct Request {
    std::string accelerator;
    ports::RegistrationDone done;
  };

  // Opens the next way of the order; false when none is left.
  bool advance();
  void run_next();
  void answered(Request request, ports::Registration result);

  const std::vector<ShortcutMechanism> order_;
  const Opener open_;
  std::size_t next_ = 0;
  // The way in use; the last of the order while none opened.
  ShortcutMechanism mechanism_;
  ShortcutWay current_;
  // Ways given up: kept, not destroyed, since one gives way from inside its
  // own answer. They never held a shortcut.
  std::vector<ShortcutWay> retired_;
  bool held_once_ = false;
  bool asking_ = false;
  std::deque<Request> waiting_;
  ports::HotkeyHandler handler_;
  ports::DesktopChangeHandler change_handler_;
};

}  // namespace tobrin::desktop
