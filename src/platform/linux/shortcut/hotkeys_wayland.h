// The shortcut in a Wayland session, where an X11 grab only sees keys
// pressed in X11 windows: the desktop runs `<program> --capture` on the key
// press instead. On GNOME a custom shortcut in GNOME's settings (written
// once the user agrees, kept in step with the saved combination); on sway a
// line for its configuration; elsewhere the desktop's keyboard settings by
// hand. No key event ever reaches the handler: the capture arrives as a
// launch.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/desktop/desktop_session.h"
#include "core/ports/hotkeys.h"
#include "platform/linux/shortcut/shortcut_gnome.h"

namespace tobrin::platform {

class WaylandHotkeys final : public ports::Hotkeys {
 public:
  // `capture_command`: the command line the desktop runs; `gnome` (GNOME
  // only, else null) the custom shortcut's entry.
  WaylandHotkeys(desktop::ShortcutMechanism mechanism, std::string capture_command,
                 std::unique_ptr<GnomeCustomShortcut> gnome);

  void set_handler(ports::HotkeyHandler handler) override;
  // Answers in the call: "taken" for a string no desktop form exists for,
  // "unavailable" where GNOME's entry (once agreed to) cannot follow the
  // change.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  ports::ShortcutSetup setup() override;
  bool answer_desktop_shortcut(std::string_view accelerator, bool agreed) override;
  // GNOME: keys the user gives the entry in GNOME's keyboard settings, once
  // the entry is there, come back as the new combination.
  void set_desktop_change_handler(ports::DesktopChangeHandler handler) override;
  // GNOME: the entry's keys, once the entry is there and they read as a
  // combination the settings window can show.
  std::optional<std::string> desktop_shortcut() override;

 private:
  void on_gnome_binding(const std::string& binding);

  const desktop::ShortcutMechanism mechanism_;
  const std::string capture_command_;
  std::unique_ptr<GnomeCustomShortcut> gnome_;
  // Recursive: GSettings can report our own write while it runs.
  std::recursive_mutex mutex_;
  std::string current_;
  bool writing_ = false;
  ports::DesktopChangeHandler change_handler_;
};

// `path` --capture, the path quoted for a shell when it needs it.
std::string capture_command_line(const std::string& path);

}  // namespace tobrin::platform
