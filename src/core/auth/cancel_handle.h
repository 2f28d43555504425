// A one-shot notification between a waiting connect and whoever ends it (a
// newer connect, or cancel_connect). fire() may be called from any thread,
// any number of times; a fire that comes before anyone waits still counts.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace tobrin::auth {

class CancelHandle {
 public:
  CancelHandle() = default;
  CancelHandle(const CancelHandle&) = delete;
  CancelHandle& operator=(const CancelHandle&) = delete;
  ~CancelHandle() = default;

  void fire();
  bool fired() const;

  // Completes on the caller's executor once fire() has been called (at once
  // when it already was). A wait that is itself cancelled (per-operation
  // cancellation, e.g. by an awaitable operator) throws operation_aborted.
  asio::awaitable<void> wait();

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;  // guarded by mutex_
  // One timer per suspended waiter, each touched only on its own executor.
  std::vector<std::shared_ptr<asio::steady_timer>> sleepers_;  // guarded by mutex_
};

}  // namespace tobrin::auth
