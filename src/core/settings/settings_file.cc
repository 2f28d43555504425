#include "core/settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/settings/settings_json.h"
#include "core/text/utf8.h"
#include "core/util/write_all.h"

namespace tobrin::settings {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::close(fd);
      return std::nullopt;  // a folder in the file's place ends here (EISDIR)
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " +
         std::error_code(error, std::generic_category()).message();
}

tl::expected<void, std::string> write_file(const std::filesystem::path& path,
                                           const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return tl::unexpected(failure("could not create", path, errno));
  }
  if (const std::error_code error = util::write_all(fd, bytes)) {
    ::close(fd);
    return tl::unexpected(failure("could not write", path, error.value()));
  }
  // On disk before the rename: a power loss must not leave an empty file in
  // the old one's place.
  // EINVAL: a file that cannot be synchronised (a pipe, some special file
  // systems) has nothing to flush.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(fd);
    return tl::unexpected(failure("could not write", path, error));
  }
  if (::close(fd) != 0) {
    return tl::unexpected(failure("could not write", path, errno));
  }
  return {};
}

// Makes the rename itself durable. A folder that cannot be opened or synced
// (some file systems refuse) does not fail a save that already took place.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

LoadedSettings load_settings(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = read_file(path);
  if (!bytes || !text::is_valid_utf8(*bytes)) {
    return {default_settings(), true};
  }
  if (auto parsed = parse_settings(*bytes)) {
    return {std::move(*parsed), false};
  }
  return {default_settings(), false};
}

tl::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                              const Settings& settings) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return tl::unexpected("could not create " + path.parent_path().string() + ": " +
                          error.message());
  }
  std::filesystem::path temporary = path;
  temporary.replace_extension("json.tmp");
  if (auto written = write_file(temporary, serialize_settings(settings)); !written) {
    return written;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return tl::unexpected(failure("could not replace", path, errno));
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace tobrin::settings
