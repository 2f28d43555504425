// Counts the work still running in the background (asynchronous commands,
// capture threads), so a harness or a test can wait until all of it ended.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tobrin::desktop {

class Activity {
 public:
  void begin() {
    const std::lock_guard held(mutex_);
    ++running_;
  }
  void end() {
    {
      const std::lock_guard held(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
  bool idle() {
    const std::lock_guard held(mutex_);
    return running_ == 0;
  }
  void wait_idle() {
    std::unique_lock held(mutex_);
    idle_.wait(held, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace tobrin::desktop
