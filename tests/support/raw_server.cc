/*
 * Accepts loopback connections on a single thread and never writes to them. The constructor opens
 * the listener and a pipe, then starts run, which polls both; the destructor writes to the pipe to
 * end that loop and joins the thread before closing the descriptors.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tobrin::testing {

RawServer::RawServer(Mode mode) : mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    if (listener_ >= 0) {
      ::close(listener_);
    }
    throw std::runtime_error("the raw server could not listen");
  }
  // The bind asked for port 0, so the number the system chose is known only from getsockname.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
  const char stop = 's';
  [[maybe_unused]] auto written = ::write(stop_pipe_[1], &stop, 1);
  thread_.join();
  // The server thread alone fills held_, so after the join it can be read without a lock.
  for (int fd : held_) {
    ::close(fd);
  }
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void RawServer::run() {
  while (true) {
    std::array<pollfd, 2> watched{pollfd{listener_, POLLIN, 0}, pollfd{stop_pipe_[0], POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      continue;
    }
    // Looked at before the listener, so waiting connections do not put off the stop.
    if ((watched[1].revents & POLLIN) != 0) {
      return;
    }
    if ((watched[0].revents & POLLIN) == 0) {
      continue;
    }
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      continue;
    }
    ++accepted_;
    if (mode_ == Mode::silent) {
      held_.push_back(connection);
      continue;
    }
    // Read up to the end of the request head, then hang up without a word.
    std::string received;
    std::array<char, 4096> buffer{};
    // Searches all that has arrived, as the blank line may be split between two reads.
    while (received.find("\r\n\r\n") == std::string::npos) {
      const auto count = ::read(connection, buffer.data(), buffer.size());
      if (count <= 0) {
        break;
      }
      received.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(connection);
  }
}

}  // namespace tobrin::testing
