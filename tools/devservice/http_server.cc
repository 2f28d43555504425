/*
 * Runs the request loop of one accepted connection and lets a handler cut that connection in the
 * middle of a request. process_and_close_socket wraps the socket in a ConnectionStream and
 * publishes it in a thread-local pointer, through which drop_current_connection finds it. After a
 * drop the stream refuses reads and writes, the loop ends, and the socket is closed in one place.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tobrin::devservice {
namespace {

// True means that poll reported something, which may also be a hang-up or an error, so the next
// read or write can still fail. A timeout and a failed poll both give false. A wait interrupted by
// a signal starts again with the full limit.
bool wait_for(int sock, short events, std::chrono::milliseconds limit) {
  pollfd entry{sock, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    return ready > 0;
  }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  // On failure, or for an address that is not IPv4, ip and port keep the caller's values.
  if ((peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length)) != 0 ||
      address.ss_family != AF_INET) {
    return;
  }
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
    ip = text;
    port = ntohs(ipv4->sin_port);
  }
}

// One accepted connection, read and written directly, with the server's
// time limits.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::chrono::milliseconds read_limit,
                   std::chrono::milliseconds write_limit)
      : sock_(sock), read_limit_(read_limit), write_limit_(write_limit) {}

  bool is_readable() const override { return !dropped_ && wait_for(sock_, POLLIN, read_limit_); }
  bool is_writable() const override { return !dropped_ && wait_for(sock_, POLLOUT, write_limit_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) {
      return -1;
    }
    for (;;) {
      const ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      // Zero means that the peer closed its side; -1 covers errors here and, above, a timeout or a
      // dropped stream.
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) {
      return -1;
    }
    for (;;) {
      // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE. Fewer than
      // `size` bytes may be sent, and the count tells the caller.
      const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

  // Shuts the socket down but leaves the descriptor open, because process_and_close_socket still
  // owns it and closes it later.
  void drop() {
    dropped_ = true;
    ::shutdown(sock_, SHUT_RDWR);
  }
  bool dropped() const { return dropped_; }

 private:
  int sock_;
  std::chrono::milliseconds read_limit_;
  std::chrono::milliseconds write_limit_;
  bool dropped_ = false;
};

// Set only while this thread is inside process_and_close_socket, so a handler must call
// drop_current_connection on the thread that serves it.
thread_local ConnectionStream* current_stream = nullptr;

std::chrono::milliseconds duration_of(time_t sec, time_t usec) {
  // Parts of a millisecond are cut off: 1 s and 500000 us give 1500 ms, but 999 us alone give 0.
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

}  // namespace

void HttpServer::drop_current_connection() {
  if (current_stream != nullptr) {
    current_stream->drop();
  }
}

bool HttpServer::wait_for_next_request(socket_t sock) const {
  // Short slices, so that an idle kept-alive connection notices a stop.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  while (svr_sock_ != INVALID_SOCKET) {
    if (wait_for(sock, POLLIN, std::chrono::milliseconds(50))) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
  }
  return false;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, duration_of(read_timeout_sec_, read_timeout_usec_),
                          duration_of(write_timeout_sec_, write_timeout_usec_));
  current_stream = &stream;
  bool ok = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!wait_for_next_request(sock)) {
      break;
    }
    bool closed = false;
    // The second argument announces the last permitted request: with a maximum of 5, `left` is 1
    // on the fifth.
    ok = process_request(stream, left == 1, closed, [](httplib::Request& /*request*/) {});
    if (!ok || closed || stream.dropped()) {
      break;
    }
  }
  // `stream` is a local object, so the pointer must be cleared before it goes out of scope.
  current_stream = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace tobrin::devservice
