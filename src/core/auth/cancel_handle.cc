#include "core/auth/cancel_handle.h"

#include <asio/error.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <system_error>
#include <utility>

namespace tobrin::auth {

void CancelHandle::fire() {
  std::vector<std::shared_ptr<asio::steady_timer>> woken;
  {
    std::lock_guard held(mutex_);
    fired_ = true;
    woken.swap(sleepers_);
  }
  // A timer is not thread-safe: cancel it on its own executor. The lambda
  // keeps the timer alive even when its waiter is already gone.
  for (auto& timer : woken) {
    asio::post(timer->get_executor(), [timer] { timer->cancel(); });
  }
}

bool CancelHandle::fired() const {
  std::lock_guard held(mutex_);
  return fired_;
}

asio::awaitable<void> CancelHandle::wait() {
  auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                    asio::steady_timer::time_point::max());
  {
    std::lock_guard held(mutex_);
    if (fired_) {
      co_return;
    }
    sleepers_.push_back(timer);
  }
  // Ends only by a cancel: from fire(), or from the caller giving up.
  co_await timer->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  bool woken_by_fire = false;
  {
    std::lock_guard held(mutex_);
    woken_by_fire = fired_;
    std::erase(sleepers_, timer);
  }
  if (!woken_by_fire) {
    throw std::system_error(asio::error::operation_aborted);
  }
}

}  // namespace tobrin::auth
