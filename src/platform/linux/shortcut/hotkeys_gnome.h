// The shortcut as a custom shortcut in GNOME's settings, whose settings
// daemon runs `<program> --capture` on the key press, also for native
// Wayland windows. The entry is written once the user agrees and then kept
// in step with the saved combination; keys the user gives it in GNOME's
// keyboard settings come back as the new combination.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/desktop/agreed_entry.h"
#include "core/ports/desktop_shortcut.h"
#include "core/ports/hotkeys.h"
#include "platform/linux/shortcut/shortcut_gnome.h"

namespace tobrin::platform {

class GnomeHotkeys final : public ports::Hotkeys, public ports::DesktopShortcut {
 public:
  // `capture_command`: the command line GNOME runs.
  GnomeHotkeys(std::string capture_command, std::unique_ptr<GnomeCustomShortcut> entry);

  void set_handler(ports::HotkeyHandler handler) override;
  // Answers in the call: "taken" for a string GNOME cannot spell,
  // "unavailable" where the entry (once agreed to) cannot follow the change.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  ports::ShortcutSetup setup() override;

  void set_change_handler(ports::DesktopChangeHandler handler) override;
  // The entry's keys, once the entry is there and they read as a
  // combination the settings window can show.
  std::optional<std::string> keys() override;
  // Answers in the call.
  void answer(std::string_view accelerator, bool agreed, ports::AnswerDone done) override;

 private:
  void on_binding(const std::string& binding);
  // Writes (or, without a binding, removes) the entry under the rule's
  // own-write mark; false when GNOME's settings refused.
  bool write_entry(const std::optional<std::string>& binding);

  const std::string capture_command_;
  const std::unique_ptr<GnomeCustomShortcut> entry_;
  // Recursive: GSettings can report our own write while it runs.
  std::recursive_mutex mutex_;
  desktop::AgreedEntry rule_;
  ports::DesktopChangeHandler change_handler_;
};

}  // namespace tobrin::platform
