/*
 * Checks that AsyncMutex admits one holder at a time, serves waiters in order and refuses try_lock
 * while held. The first test runs eight coroutines on a TaskRuntime and reads the shared counters
 * only after a latch has counted every completion.
 */
#include "core/runtime/async_mutex.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <latch>
#include <vector>

#include "core/runtime/task_runtime.h"

namespace tobrin::runtime {
namespace {

TEST(AsyncMutex, HoldersNeverOverlapAndWaitersGoInOrder) {
  TaskRuntime runtime;
  AsyncMutex mutex;
  int holders = 0;
  int most_holders = 0;
  std::vector<int> order;
  constexpr int tasks = 8;
  std::latch done(tasks);

  // The coroutines reach their captures through this lambda object, so it must outlive them all;
  // done.wait() below sees to that.
  auto guarded_work = [&](int id) -> asio::awaitable<void> {
    auto held = co_await mutex.lock();
    most_holders = std::max(most_holders, ++holders);
    order.push_back(id);
    // A real wait while holding the lock: the others must queue behind it.
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(2));
    co_await timer.async_wait(asio::use_awaitable);
    --holders;
  };
  for (int i = 0; i < tasks; ++i) {
    runtime.spawn<void>(guarded_work(i), [&done](const TaskOutcome<void>&) { done.count_down(); });
  }
  done.wait();

  EXPECT_EQ(most_holders, 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(AsyncMutex, TryLockFailsWhileHeld) {
  AsyncMutex mutex;
  auto first = mutex.try_lock();
  EXPECT_TRUE(first.owns_lock());
  EXPECT_FALSE(mutex.try_lock().owns_lock());
  // The test relies on release() unlocking at once, unlike std::unique_lock::release().
  first.release();
  EXPECT_TRUE(mutex.try_lock().owns_lock());
}

}  // namespace
}  // namespace tobrin::runtime
