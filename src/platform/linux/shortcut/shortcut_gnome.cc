/*
 * Stores one custom keybinding through GSettings, which keeps it in two places: a list of entry
 * paths, and at path_ the entry's name, command and binding. present() looks just at the list and
 * binding() just at the entry; write() fills the entry before listing it, and remove() goes the
 * opposite way. The public calls that use GSettings check available() first, because GLib aborts
 * the program when a settings object is made for a schema that is not installed. watch() keeps one
 * settings object alive, whose signal leads through on_changed() to the stored callback.
 */
#include "platform/linux/shortcut/shortcut_gnome.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tobrin::platform {
namespace {

constexpr const char* media_keys_schema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* entry_schema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* list_key = "custom-keybindings";
constexpr const char* list_path =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

using SettingsPtr = ObjectPtr<GSettings>;

bool schema_installed(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // Null when no compiled schemas are found at all.
  if (source == nullptr) {
    return false;
  }
  // TRUE also searches the parent sources, since schemas may lie in several data directories. The
  // result is a reference that has to be released.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (schema == nullptr) {
    return false;
  }
  g_settings_schema_unref(schema);
  return true;
}

std::vector<std::string> entry_list(GSettings* settings) {
  gchar** paths = g_settings_get_strv(settings, list_key);
  std::vector<std::string> list;
  for (gchar** path = paths; path != nullptr && *path != nullptr; ++path) {
    list.emplace_back(*path);
  }
  // GLib returned a copy of the whole array; the strings were copied into the list above, so it
  // can go.
  g_strfreev(paths);
  return list;
}

bool set_entry_list(GSettings* settings, const std::vector<std::string>& list) {
  // The pointers borrow from the list's strings, which must stay unchanged until the call returns.
  // GLib finds the end by the closing null, hence the one extra place reserved.
  std::vector<const gchar*> paths;
  paths.reserve(list.size() + 1);
  for (const std::string& path : list) {
    paths.push_back(path.c_str());
  }
  paths.push_back(nullptr);
  return g_settings_set_strv(settings, list_key, paths.data()) != FALSE;
}

// Path elements of GSettings may hold letters, digits and '-' only.
std::string path_element(std::string_view id) {
  std::string element;
  for (const char c : id) {
    // "my.app_1" becomes "my-app-1". Ids that differ only in replaced characters would share one
    // entry.
    element += g_ascii_isalnum(c) ? c : '-';
  }
  return element;
}

}  // namespace

GnomeCustomShortcut::GnomeCustomShortcut(std::string_view id, std::string name)
    : path_(std::string(list_path) + path_element(id) + "/"), name_(std::move(name)) {}

bool GnomeCustomShortcut::available() {
  return schema_installed(media_keys_schema) && schema_installed(entry_schema);
}

bool GnomeCustomShortcut::present() const {
  if (!available()) {
    return false;
  }
  const SettingsPtr settings(g_settings_new(media_keys_schema));
  const auto list = entry_list(settings.get());
  // The whole path is compared as text, so entries of other programs do not count.
  return std::find(list.begin(), list.end(), path_) != list.end();
}

std::string GnomeCustomShortcut::binding() const {
  if (!available()) {
    return {};
  }
  const SettingsPtr entry(g_settings_new_with_path(entry_schema, path_.c_str()));
  gchar* keys = g_settings_get_string(entry.get(), "binding");
  std::string text = keys != nullptr ? keys : "";
  g_free(keys);
  return text;
}

// Works for a new entry and for an update. After a refusal the values already set are not taken
// back.
tl::expected<void, std::string> GnomeCustomShortcut::write(std::string_view binding,
                                                           std::string_view command) {
  if (!available()) {
    return tl::unexpected(std::string("GNOME's keyboard settings are not installed"));
  }
  const SettingsPtr entry(g_settings_new_with_path(entry_schema, path_.c_str()));
  // Copied because a string_view need not end in a null, which the C calls rely on.
  const std::string binding_text(binding);
  const std::string command_text(command);
  // The first refused key ends the chain. The binding comes last, so a watcher told of new keys
  // finds the command already set.
  if (g_settings_set_string(entry.get(), "name", name_.c_str()) == FALSE ||
      g_settings_set_string(entry.get(), "command", command_text.c_str()) == FALSE ||
      g_settings_set_string(entry.get(), "binding", binding_text.c_str()) == FALSE) {
    return tl::unexpected(std::string("GNOME's keyboard settings refused the shortcut"));
  }
  const SettingsPtr settings(g_settings_new(media_keys_schema));
  auto list = entry_list(settings.get());
  // The entry's keys first, the list last: GNOME never sees a listed entry
  // without its command.
  if (std::find(list.begin(), list.end(), path_) == list.end()) {
    // Only a missing path is added, so repeated writes list the entry once and the other entries
    // keep their places.
    list.push_back(path_);
    if (!set_entry_list(settings.get(), list)) {
      return tl::unexpected(std::string("GNOME's keyboard settings refused the shortcut"));
    }
  }
  // GSettings writes asynchronously; this blocks until the pending changes have been handed to the
  // backend.
  g_settings_sync();
  return {};
}

void GnomeCustomShortcut::watch(std::function<void(const std::string& binding)> changed) {
  // A second call is ignored along with its callback.
  if (watched_ || !available()) {
    return;
  }
  // Stored before the signal is connected, because on_changed() calls it without a test.
  changed_ = std::move(changed);
  watched_.reset(g_settings_new_with_path(entry_schema, path_.c_str()));
  // The signal carries the bare pointer, so the object must not be moved once it is watched. The
  // detail after "::" leaves out changes of the name and the command.
  g_signal_connect(watched_.get(), "changed::binding", G_CALLBACK(&GnomeCustomShortcut::on_changed),
                   this);
  // GSettings reports changes only of keys read since.
  g_free(g_settings_get_string(watched_.get(), "binding"));
}

void GnomeCustomShortcut::on_changed(GSettings* settings, const gchar* key, gpointer self) {
  // After a reset this reads the schema's default, so remove() is reported through here as well.
  gchar* binding = g_settings_get_string(settings, key);
  const std::string text = binding != nullptr ? binding : "";
  g_free(binding);
  static_cast<GnomeCustomShortcut*>(self)->changed_(text);
}

tl::expected<void, std::string> GnomeCustomShortcut::remove() {
  if (!available()) {
    return tl::unexpected(std::string("GNOME's keyboard settings are not installed"));
  }
  const SettingsPtr settings(g_settings_new(media_keys_schema));
  auto list = entry_list(settings.get());
  // The path leaves the list before the entry is cleared, so a listed entry does not lose its
  // command. If the path was not listed, the list is not written and the reset below still runs.
  if (std::erase(list, path_) > 0 && !set_entry_list(settings.get(), list)) {
    return tl::unexpected(std::string("GNOME's keyboard settings refused the change"));
  }
  const SettingsPtr entry(g_settings_new_with_path(entry_schema, path_.c_str()));
  for (const char* key : {"name", "command", "binding"}) {
    // Drops the stored value, so the key falls back to the schema's default.
    g_settings_reset(entry.get(), key);
  }
  g_settings_sync();
  return {};
}

}  // namespace tobrin::platform
