/*
 * Turns start at login on and off by writing or deleting one desktop entry in the user's autostart
 * folder; the file's existence is the whole state, and nothing is cached. Free functions find the
 * folder and the running program and build the entry's text with its escaping. XdgLoginItem is
 * given the folder and the program once, as optionals, and reports a missing one as an error when
 * an operation needs it.
 */
#include "platform/linux/login_item_xdg.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tobrin::platform {
// Escapes in two layers, which a reader undoes in reverse order: quoting for the command line
// first, then the string escapes of the file format. For /opt/a$b the first gives "/opt/a\$b" and
// the last doubles the backslash: "/opt/a\\$b". A percent sign is doubled, so 50% becomes 50%% and
// is not taken for a field code.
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

// TryExec takes a bare path, so it gets the string escapes but not the quoting that Exec needs.
std::string autostart_entry(std::string_view program, std::string_view icon) {
  // TryExec: once the program is removed, the session skips the entry.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tobrin\n"
         "Comment=Look up and keep words from any application\n"
         "TryExec=" +
         desktop_entry_string(program) +
         "\n"
         "Exec=" +
         desktop_entry_exec(program) +
         "\n"
         "Icon=" +
         desktop_entry_string(icon) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::filesystem::path> autostart_directory() {
  // Read on the calling thread at start and by the login-item commands.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe)
  // The XDG rules have a relative path ignored, so one counts as unset and HOME decides.
  if (config_home != nullptr && config_home[0] == '/') {
    return std::filesystem::path(config_home) / "autostart";
  }
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
  if (home == nullptr || home[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(home) / ".config" / "autostart";
}

std::optional<std::filesystem::path> running_executable() {
  std::error_code error;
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

tl::expected<void, std::string> XdgLoginItem::set_login_item(bool enabled) {
  const auto path = entry_path();
  if (!path) {
    return tl::unexpected(std::string("the autostart folder cannot be determined"));
  }
  std::error_code error;
  // Removal comes before the development check, so such a build can delete an entry though it
  // never writes one. Removing an absent file is no error.
  if (!enabled) {
    std::filesystem::remove(*path, error);
    if (error) {
      return tl::unexpected("could not remove the autostart entry: " + error.message());
    }
    return {};
  }
  if (development_build_) {
    return {};
  }
  if (!program_) {
    return tl::unexpected(std::string("the program's own path cannot be determined"));
  }
  std::filesystem::create_directories(*directory_, error);
  if (error) {
    return tl::unexpected("could not create the autostart folder: " + error.message());
  }
  // Written whole through a temporary file, so a reader never sees half an entry.
  auto temporary = *path;
  // In the same folder, so that the rename stays within one file system and replaces the entry in
  // one step.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << autostart_entry(program_->string(), app_id_);
    // Closed before the check, since a full disk may show only when the buffer is flushed.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return tl::unexpected(std::string("could not write the autostart entry"));
    }
  }
  std::filesystem::rename(temporary, *path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return tl::unexpected("could not write the autostart entry: " + error.message());
  }
  return {};
}

tl::expected<bool, std::string> XdgLoginItem::login_item_enabled() {
  const auto path = entry_path();
  if (!path) {
    return tl::unexpected(std::string("the autostart folder cannot be determined"));
  }
  std::error_code error;
  // A missing file or folder gives false without an error.
  const bool exists = std::filesystem::exists(*path, error);
  if (error) {
    return tl::unexpected("could not read the autostart folder: " + error.message());
  }
  return exists;
}

}  // namespace tobrin::platform
