// The rules of a shortcut kept as an entry in the desktop's own shortcut
// settings: the entry is written only once the user agrees, then follows
// the saved combination; keys the user gives it there become the new
// combination. Not thread-safe: its owner locks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ports/hotkeys.h"

namespace tobrin::desktop {

// What a change reported by the entry means.
enum class EntryChangeKind {
  ignored,     // not the user's choice of keys, or no change
  unreadable,  // keys the settings window cannot show
  new_keys,    // the user's new combination
};

struct EntryChange {
  EntryChangeKind kind = EntryChangeKind::ignored;
  std::string accelerator;  // new_keys only
};

class AgreedEntry {
 public:
  // What the settings window shows while the entry exists (`present`) or not.
  static ports::ShortcutSetup setup(bool present);

  // Whether a registration writes the entry: only once the user agreed,
  // which the entry's presence records.
  static bool writes_on_registration(bool present) { return present; }

  void registered(std::string_view accelerator) { current_ = accelerator; }
  // The entry keeps the keys, or already holds the new ones.
  void unregistered(std::string_view accelerator);
  const std::string& current() const { return current_; }

  // Our own writes come back as changes; they are not the user's.
  void begin_write() { writing_ = true; }
  void end_write() { writing_ = false; }

  // The entry now holds `keys` (empty: the user turned the shortcut off),
  // `accelerator` when they read as one. Changes made while the user has not
  // agreed (no entry), and the program's own writes, are ignored.
  EntryChange changed(bool present, std::string_view keys,
                      const std::optional<std::string>& accelerator);

 private:
  std::string current_;
  bool writing_ = false;
};

}  // namespace tobrin::desktop
