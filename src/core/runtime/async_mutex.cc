#include "core/runtime/async_mutex.h"

namespace tobrin::runtime {

AsyncMutex::Guard AsyncMutex::try_lock() {
  std::lock_guard held(state_);
  if (locked_) {
    return {};
  }
  locked_ = true;
  return Guard(this);
}

void AsyncMutex::unlock() {
  std::unique_ptr<Waiter> next;
  {
    std::lock_guard held(state_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  // The lock stays taken: it passes to the first waiter.
  next->wake();
}

}  // namespace tobrin::runtime
