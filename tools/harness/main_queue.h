// The harness's main thread: a queue of work run one piece at a time, like
// the desktop's event loop. Other threads hand work to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace tobrin::harness {

class MainQueue {
 public:
  void post(std::function<void()> task) {
    {
      const std::lock_guard held(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

  // The next task, waiting at most `wait`; nullopt when none came.
  std::optional<std::function<void()>> next(std::chrono::milliseconds wait) {
    std::unique_lock held(mutex_);
    if (!ready_.wait_for(held, wait, [this] { return !tasks_.empty(); })) {
      return std::nullopt;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }

  bool empty() {
    const std::lock_guard held(mutex_);
    return tasks_.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace tobrin::harness
