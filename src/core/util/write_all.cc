#include "core/util/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tobrin::util {
namespace {

// send() with MSG_NOSIGNAL where `fd` is a socket, write() otherwise.
ssize_t write_some(int fd, std::string_view bytes, bool& maybe_socket) {
  if (maybe_socket) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0 || errno != ENOTSOCK) {
      return sent;
    }
    maybe_socket = false;
  }
  return ::write(fd, bytes.data(), bytes.size());
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  bool maybe_socket = true;
  while (!bytes.empty()) {
    const ssize_t written = write_some(fd, bytes, maybe_socket);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {errno, std::generic_category()};
    }
    if (written == 0) {
      // Nothing taken and no reason given: trying again would spin.
      return std::make_error_code(std::errc::io_error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace tobrin::util
