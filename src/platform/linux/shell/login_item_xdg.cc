/*
 * Turns start at login on and off by writing or removing one desktop entry file. The file itself
 * is the only record of the state, so login_item_enabled looks at the disk each time. To switch
 * on, set_login_item takes the path from entry_path and the text from autostart_entry, which
 * escapes the outside values first. Failures come back as messages.
 */
#include "platform/linux/shell/login_item_xdg.h"

#include <unistd.h>

#include <system_error>

#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/base/xdg_dirs.h"

namespace tobrin::platform {
// Escapes in layers that a reader undoes in reverse. For /opt/a$b the first loop gives "/opt/a\$b"
// with its quotes, and the string layer doubles the backslash to "/opt/a\\$b". A % in the path
// becomes %%, so it is not taken for a field code.
std::string desktop_entry_exec(std::string_view program) {
  // An argument in double quotes: ", `, $ and \ take a backslash.
  std::string argument = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      argument += '\\';
    }
    argument += c;
  }
  argument += '"';
  // Then the value as a string, in which field codes start with %.
  std::string value;
  for (const char c : argument) {
    if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  // Has to come last, so that the backslashes added by the quoting are doubled too.
  return desktop_entry_string(value);
}

std::string desktop_entry_string(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string autostart_entry(std::string_view program, std::string_view icon) {
  const GlibPtr<GKeyFile> file(g_key_file_new());
  const auto set = [&file](const char* key, const std::string& value) {
    g_key_file_set_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, value.c_str());
  };
  // Values from outside keep our own escaping: GKeyFile leaves a tab bare,
  // and a string value may hold no control character.
  const auto set_escaped = [&file](const char* key, const std::string& value) {
    // Stores the text as given; g_key_file_set_string would escape the backslashes a second time.
    g_key_file_set_value(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, value.c_str());
  };
  set(G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  set(G_KEY_FILE_DESKTOP_KEY_NAME, "Tobrin");
  set(G_KEY_FILE_DESKTOP_KEY_COMMENT, "Look up and keep words from any application");
  // TryExec: once the program is removed, the session skips the entry.
  set_escaped(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, desktop_entry_string(program));
  // Only Exec is parsed as a command line, so it alone gets the quotes and the doubled %; TryExec
  // and Icon are plain strings.
  set_escaped(G_KEY_FILE_DESKTOP_KEY_EXEC, desktop_entry_exec(program));
  set_escaped(G_KEY_FILE_DESKTOP_KEY_ICON, desktop_entry_string(icon));
  g_key_file_set_boolean(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TERMINAL,
                         FALSE);
  g_key_file_set_boolean(file.get(), G_KEY_FILE_DESKTOP_GROUP, "X-GNOME-Autostart-enabled", TRUE);
  const CharPtr data(g_key_file_to_data(file.get(), nullptr, nullptr));
  return data.get();
}

std::optional<std::filesystem::path> autostart_directory() {
  return XdgDirs(process_environment()).autostart_dir();
}

std::optional<std::filesystem::path> running_executable() {
  std::error_code error;
  // The link names the executable whatever argv[0] or the working directory says. The error_code
  // form reports a failure without throwing.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !path.is_absolute()) {
    return std::nullopt;
  }
  return path;
}

XdgLoginItem::XdgLoginItem(std::optional<std::filesystem::path> directory,
                           std::optional<std::filesystem::path> program, std::string app_id,
                           bool development_build)
    : directory_(std::move(directory)),
      program_(std::move(program)),
      app_id_(std::move(app_id)),
      development_build_(development_build) {}

std::optional<std::filesystem::path> XdgLoginItem::entry_path() const {
  if (!directory_) {
    return std::nullopt;
  }
  return *directory_ / (app_id_ + ".desktop");
}

// Switching off is handled before the build and program checks, so an entry can be removed even
// when the program's path is unknown.
tl::expected<void, std::string> XdgLoginItem::set_login_item(bool enabled) {
  const auto path = entry_path();
  if (!path) {
    return tl::unexpected(std::string("the autostart folder cannot be determined"));
  }
  std::error_code error;
  if (!enabled) {
    // Removing a file that is not there is no error, so switching off twice succeeds.
    std::filesystem::remove(*path, error);
    if (error) {
      return tl::unexpected("could not remove the autostart entry: " + error.message());
    }
    return {};
  }
  // Reports success without writing, so an entry already on disk stays as it was.
  if (development_build_) {
    return {};
  }
  if (!program_) {
    return tl::unexpected(std::string("the program's own path cannot be determined"));
  }
  // A folder that already exists is no error; missing parents are made as well.
  std::filesystem::create_directories(*directory_, error);
  if (error) {
    return tl::unexpected("could not create the autostart folder: " + error.message());
  }
  // Written whole through a temporary file, so a reader never sees half an entry.
  const std::string entry = autostart_entry(program_->string(), app_id_);
  ErrorPtr failure;
  if (g_file_set_contents(path->c_str(), entry.data(), static_cast<gssize>(entry.size()),
                          out_param(failure)) == FALSE) {
    // GLib sets the error whenever it returns FALSE, so `failure` is not null here.
    return tl::unexpected(std::string("could not write the autostart entry: ") + failure->message);
  }
  return {};
}

tl::expected<bool, std::string> XdgLoginItem::login_item_enabled() {
  const auto path = entry_path();
  if (!path) {
    return tl::unexpected(std::string("the autostart folder cannot be determined"));
  }
  std::error_code error;
  // A missing entry or folder gives false without an error; the error is for cases such as a
  // folder that may not be searched.
  const bool exists = std::filesystem::exists(*path, error);
  if (error) {
    return tl::unexpected("could not read the autostart folder: " + error.message());
  }
  return exists;
}

}  // namespace tobrin::platform
