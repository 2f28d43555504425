/*
 * Acts as a blocking TCP client of a listener on 127.0.0.1. An exchange connects, sends the
 * request, reads until the peer closes and then closes its own end; SilentConnection skips the
 * sending and holds its socket for its lifetime. Both rest on the same connect and read helpers,
 * whose socket limits keep a stuck listener from hanging a test.
 */
#include "support/browser.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tobrin::testing {
namespace {

// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own casts.
int connect_to(std::uint16_t port, std::optional<std::uint32_t> source = std::nullopt) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  if (source) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = *source;
    // The port is left at 0, so the kernel picks a free one; just the source address is fixed.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  // The limits are set before connecting because on Linux the send limit bounds connect() as well.
  timeval limit{};
  limit.tv_sec = 10;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

std::optional<std::string> read_all(int fd) {
  std::string received;
  char piece[4096];
  for (;;) {
    const auto count = ::recv(fd, piece, sizeof piece, 0);
    // Zero means the peer closed in order; an empty string is therefore a valid result, distinct
    // from nullopt.
    if (count == 0) {
      return received;
    }
    if (count < 0) {
      if (errno == EINTR) continue;
      // A reset after the reply still counts as the end of the reply.
      if (errno == ECONNRESET) return received;
      // A receive timeout ends here too, and drops what had arrived. The 10 seconds apply to each
      // recv(), not to the whole reply.
      return std::nullopt;
    }
    received.append(piece, static_cast<std::size_t>(count));
  }
}

}  // namespace

int connect_loopback(std::uint16_t port) {
  return connect_to(port);
}

std::optional<std::string> browser_exchange(std::uint16_t port, const std::string& request) {
  return browser_exchange_from(0, port, request);
}

std::optional<std::string> browser_exchange_from(std::uint32_t source, std::uint16_t port,
                                                 const std::string& request) {
  // Source 0 stands for no fixed address and skips the bind.
  const int fd = connect_to(port, source == 0 ? std::nullopt : std::optional(source));
  if (fd < 0) {
    return std::nullopt;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would kill the test program. A short send continues at the new offset.
    const auto count = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) {
      break;  // the listener may close early; read what it answered
    }
    sent += static_cast<std::size_t>(count);
  }
  auto reply = read_all(fd);
  ::close(fd);
  return reply;
}

SilentConnection::SilentConnection(std::uint16_t port) : fd_(connect_to(port)) {}

SilentConnection::~SilentConnection() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::optional<std::string> SilentConnection::read_until_closed() const {
  // After a failed connect the descriptor is -1, recv() fails and the result is nullopt, the same
  // as for a timeout; connected() tells the two apart.
  return read_all(fd_);
}

std::optional<std::uint32_t> non_loopback_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::optional<std::uint32_t> found;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // Interfaces without an address have a null pointer here, so that test has to come first.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address{};
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    if ((ntohl(address.sin_addr.s_addr) >> 24) != 127) {
      found = address.sin_addr.s_addr;
    }
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace tobrin::testing
