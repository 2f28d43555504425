// The program's custom keyboard shortcut in GNOME's settings
// (org.gnome.settings-daemon.plugins.media-keys): one entry of its own in
// the custom-keybindings list, with a name, the command and the binding.
// GNOME's settings daemon runs the command on the key press, also for
// native Wayland windows.
#pragma once

#include <tl/expected.hpp>

#include <string>
#include <string_view>

namespace tobrin::platform {

class GnomeCustomShortcut {
 public:
  // `id` names the entry's path; `name` is what GNOME's keyboard settings
  // list it as.
  GnomeCustomShortcut(std::string_view id, std::string name);

  // False where GNOME's schema is not installed.
  static bool available();
  // Whether the entry is in the list (the user agreed earlier).
  bool present() const;
  // Adds the entry (or updates it): `binding` in GNOME's form
  // ("<Control><Shift>l"), `command` a command line.
  tl::expected<void, std::string> write(std::string_view binding, std::string_view command);
  // Takes the entry out of the list and resets its keys.
  tl::expected<void, std::string> remove();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string name_;
};

}  // namespace tobrin::platform
