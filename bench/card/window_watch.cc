/*
 * Records when an X window is mapped or resized, on its own display connection and thread. The
 * constructor subscribes and starts run, which appends to seen_ until the destructor writes a byte
 * to the wake_ pipe and joins the thread. The two queries scan seen_ under mutex_, so they can be
 * called while run is still recording.
 */
#include "bench/card/window_watch.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <array>

namespace tobrin::bench {

WindowWatch::WindowWatch(unsigned long window) : window_(window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || pipe(wake_) != 0) {
    if (display != nullptr) {
      XCloseDisplay(display);
    }
    return;
  }
  XSelectInput(display, window_, StructureNotifyMask);
  // Waits until the server has handled the subscription, so a mapping right after the constructor
  // returns is reported.
  XSync(display, False);
  started_ = true;
  thread_ = std::thread([this, display] { run(display); });
}

WindowWatch::~WindowWatch() {
  if (started_) {
    const char stop = 0;
    (void)write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (const int fd : wake_) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void WindowWatch::run(void* opaque) {
  auto* display = static_cast<Display*>(opaque);
  // No real size is -1, so the first ConfigureNotify is recorded; later ones count only when the
  // size differs, which drops plain moves.
  int width = -1;
  int height = -1;
  for (;;) {
    // Empty Xlib's own queue before poll: events already read from the socket would not wake it.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      const auto at = Clock::now();
      if (event.type == MapNotify && event.xmap.window == window_) {
        const std::lock_guard lock(mutex_);
        seen_.push_back({at, true});
      } else if (event.type == ConfigureNotify && event.xconfigure.window == window_ &&
                 (event.xconfigure.width != width || event.xconfigure.height != height)) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
        const std::lock_guard lock(mutex_);
        seen_.push_back({at, false});
      }
    }
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display), POLLIN, 0},
                              pollfd{wake_[0], POLLIN, 0}};
    if (poll(fds.data(), fds.size(), -1) < 0 || (fds[1].revents & POLLIN) != 0) {
      break;
    }
  }
  XCloseDisplay(display);
}

std::optional<WindowWatch::Clock::time_point> WindowWatch::mapped_after(
    Clock::time_point from) const {
  const std::lock_guard lock(mutex_);
  for (const Seen& seen : seen_) {
    if (seen.mapped && seen.at >= from) {
      return seen.at;
    }
  }
  return std::nullopt;
}

std::optional<WindowWatch::Clock::time_point> WindowWatch::last_resize_after(
    Clock::time_point from) const {
  const std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> last;
  for (const Seen& seen : seen_) {
    if (!seen.mapped && seen.at >= from) {
      last = seen.at;
    }
  }
  return last;
}

}  // namespace tobrin::bench
