#include "platform/linux/wayland/connection_wayland.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/linux/wayland/pipe_io_wayland.h"

namespace tobrin::platform::wayland {

struct WaylandConnection::Answer {
  WaylandConnection* connection = nullptr;
  // Only touched under the connection's dispatch lock.
  WaylandPtr<wl_callback> callback;
  bool done = false;  // under the connection's mutex
};

struct ConnectionEvents {
  static void roundtrip_done(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
    *static_cast<bool*>(data) = true;
  }
  static constexpr wl_callback_listener roundtrip_listener{.done = roundtrip_done};

  // On the event thread, which holds the dispatch lock.
  static void sync_done(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
    auto* answer = static_cast<WaylandConnection::Answer*>(data);
    answer->callback.reset();
    answer->connection->answered(answer);
  }
  static constexpr wl_callback_listener sync_listener{.done = sync_done};
};

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
  WaylandPtr<wl_display> display(wl_display_connect(nullptr));
  if (!display) {
    return nullptr;
  }
  return std::make_unique<WaylandConnection>(std::move(display));
}

WaylandConnection::WaylandConnection(WaylandPtr<wl_display> display)
    : display_(std::move(display)) {}

WaylandConnection::~WaylandConnection() {
  stop_events();
  if (wake_fd_ >= 0) {
    close(wake_fd_);
  }
  wl_display_flush(display());
}

bool WaylandConnection::start_events() {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    return false;
  }
  events_ = std::thread([this] { run_events(); });
  return true;
}

void WaylandConnection::stop_events() {
  if (events_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_fd_, &one, sizeof(one));
    events_.join();
  }
}

bool WaylandConnection::roundtrip(std::chrono::milliseconds limit) {
  bool done = false;
  const WaylandPtr<wl_callback> callback(wl_display_sync(display()));
  wl_callback_add_listener(callback.get(), &ConnectionEvents::roundtrip_listener, &done);
  const auto deadline = Clock::now() + limit;
  while (!done) {
    if (wl_display_dispatch_pending(display()) < 0) {
      return false;
    }
    if (done) {
      break;
    }
    if (wl_display_prepare_read(display()) != 0) {
      continue;
    }
    flush();
    pollfd in{.fd = wl_display_get_fd(display()), .events = POLLIN, .revents = 0};
    if (poll(&in, 1, remaining_ms(deadline)) <= 0) {
      wl_display_cancel_read(display());
      return false;
    }
    if (wl_display_read_events(display()) < 0) {
      return false;
    }
  }
  return true;
}

bool WaylandConnection::sync(std::chrono::milliseconds limit) {
  Answer answer{.connection = this, .callback = nullptr, .done = false};
  {
    // The event thread must not dispatch the answer before it has a listener.
    const std::lock_guard hold(dispatch_);
    answer.callback.reset(wl_display_sync(display()));
    wl_callback_add_listener(answer.callback.get(), &ConnectionEvents::sync_listener, &answer);
  }
  flush();
  std::unique_lock lock(mutex_);
  // The default queue is dispatched in order: once the answer is in, so is
  // every event the compositor sent before it.
  answered_.wait_for(lock, limit, [&] { return answer.done || !alive_; });
  if (answer.done) {
    return true;
  }
  lock.unlock();
  // No answer in time: the callback goes, unless it came meanwhile.
  const std::lock_guard hold(dispatch_);
  answer.callback.reset();
  return answer.done;
}

void WaylandConnection::answered(Answer* answer) {
  const std::lock_guard lock(mutex_);
  answer->done = true;
  answered_.notify_all();
}

bool WaylandConnection::alive() const {
  const std::lock_guard lock(mutex_);
  return alive_;
}

void WaylandConnection::lose() {
  const std::lock_guard lock(mutex_);
  alive_ = false;
  answered_.notify_all();
}

// NOLINTNEXTLINE(readability-make-member-function-const): it sends on the connection
void WaylandConnection::flush() {
  // Only a full socket buffer makes this fail; the compositor drains it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(200);
  while (wl_display_flush(display()) < 0 && errno == EAGAIN) {
    pollfd out{.fd = wl_display_get_fd(display()), .events = POLLOUT, .revents = 0};
    if (poll(&out, 1, remaining_ms(deadline)) <= 0) {
      return;
    }
  }
}

void WaylandConnection::run_events() {
  // A reader that closes its pipe early must not end the program: the
  // serving writes here get EPIPE instead (SIGPIPE goes to the writing thread).
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  const int display_fd = wl_display_get_fd(display());
  while (true) {
    while (wl_display_prepare_read(display()) != 0) {
      if (dispatch_pending() < 0) {
        lose();
        return;
      }
    }
    wl_display_flush(display());
    std::array<pollfd, 2> fds{pollfd{.fd = display_fd, .events = POLLIN, .revents = 0},
                              pollfd{.fd = wake_fd_, .events = POLLIN, .revents = 0}};
    const int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(display());
      continue;
    }
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
      wl_display_cancel_read(display());
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display()) < 0) {
        lose();
        return;
      }
    } else {
      wl_display_cancel_read(display());
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
        lose();
        return;
      }
    }
    if (dispatch_pending() < 0) {
      lose();
      return;
    }
  }
}

int WaylandConnection::dispatch_pending() {
  const std::lock_guard hold(dispatch_);
  return wl_display_dispatch_pending(display());
}

}  // namespace tobrin::platform::wayland
