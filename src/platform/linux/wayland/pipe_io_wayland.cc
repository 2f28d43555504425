/*
 * Moves data through pipes under a deadline, using poll() to wait for the other end.
 */
#include "platform/linux/wayland/pipe_io_wayland.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tobrin::platform::wayland {

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A passed deadline gives 0, which makes poll() return at once; a negative timeout would make it
  // wait forever.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void write_all(int fd, std::string_view data, Clock::time_point deadline) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) {
    // On a blocking pipe, a write larger than the free space could hold the thread past the
    // deadline.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // EAGAIN means the pipe is full and leads to the wait below; other errors abandon the rest of
    // the data.
    if (written < 0 && errno != EAGAIN) {
      return;
    }
    pollfd out{.fd = fd, .events = POLLOUT, .revents = 0};
    if (poll(&out, 1, remaining_ms(deadline)) <= 0) {
      return;
    }
  }
}

std::optional<std::string> read_all(int fd, Clock::time_point deadline, std::size_t max_bytes) {
  std::string data;
  std::array<char, 16384> chunk{};
  while (true) {
    pollfd in{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = poll(&in, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return std::nullopt;
    }
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return data;
    }
    // Checked before appending, so the result never exceeds the limit: with max_bytes 100 and 90
    // held, 10 more bytes fit, but 11 give nullopt.
    if (data.size() + static_cast<std::size_t>(got) > max_bytes) {
      return std::nullopt;
    }
    data.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace tobrin::platform::wayland
