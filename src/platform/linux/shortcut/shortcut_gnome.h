// The program's custom keyboard shortcut in GNOME's settings
// (org.gnome.settings-daemon.plugins.media-keys): one entry of its own in
// the custom-keybindings list, with a name, the command and the binding.
// GNOME's settings daemon runs the command on the key press, also for
// native Wayland windows.
#pragma once

#include <gio/gio.h>
#include <tl/expected.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/base/glib_ptr.h"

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
  // The entry's keys in GNOME's form, as GNOME's settings hold them now
  // (empty when it has none).
  std::string binding() const;
  // Adds the entry (or updates it): `binding` in GNOME's form
  // ("<Control><Shift>l"), `command` a command line.
  tl::expected<void, std::string> write(std::string_view binding, std::string_view command);
  // Takes the entry out of the list and resets its keys.
  tl::expected<void, std::string> remove();

  // Calls `changed` with the entry's binding each time it changes (the user
  // edits the shortcut in GNOME's settings, or write() and remove() do), in
  // the caller's thread-default main context. One watcher, for the object's
  // lifetime.
  void watch(std::function<void(const std::string& binding)> changed);

  const std::string& path() const { return path_; }

 private:
  static void on_changed(GSettings* settings, const gchar* key, gpointer self);

  std::string path_;
  std::string name_;
  std::function<void(const std::string&)> changed_;
  ObjectPtr<GSettings> watched_;
};

}  // namespace tobrin::platform
