// The card's X window watched from outside the program, on a connection and
// a thread of the benchmark's own: when the X server mapped it and when its
// size changed, each stamped as the event arrives.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tobrin::bench {

class WindowWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WindowWatch(unsigned long window);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  bool watching() const { return started_; }
  // The first mapping after `from`.
  std::optional<Clock::time_point> mapped_after(Clock::time_point from) const;
  // The last change of size after `from`, if any.
  std::optional<Clock::time_point> last_resize_after(Clock::time_point from) const;

 private:
  struct Seen {
    Clock::time_point at;
    bool mapped = false;  // else a new size
  };
  void run(void* display);

  unsigned long window_;
  int wake_[2] = {-1, -1};  // NOLINT
  bool started_ = false;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

}  // namespace tobrin::bench
