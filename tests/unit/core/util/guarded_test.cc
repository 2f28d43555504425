/*
 * Checks a value that is reached through a lock and is closed off once an exception escapes while
 * the lock is held. lock() and snapshot() both return an optional, which is empty when the value
 * is poisoned. The tests fix which exceptions count and that concurrent writers lose no update.
 */
#include "core/util/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace tobrin {
namespace {

// The first star opens the optional and the second reaches the value. The lock is a temporary,
// gone at the end of the statement, so snapshot() can follow.
TEST(Guarded, OrdinaryUseNeverPoisons) {
  Guarded<int> value(1);
  { **value.lock() += 1; }
  EXPECT_EQ(value.snapshot(), 2);
}

TEST(Guarded, ExceptionWhileHeldPoisonsForEveryLaterLocker) {
  Guarded<int> value(1);
  EXPECT_THROW(
      {
        auto held = value.lock();
        **held = 99;
        throw std::logic_error("fails midway");
      },
      std::logic_error);
  EXPECT_EQ(value.lock(), std::nullopt);
  EXPECT_EQ(value.snapshot(), std::nullopt);
}

TEST(Guarded, ExceptionThrownOutsideTheLockDoesNotPoison) {
  Guarded<int> value(1);
  EXPECT_THROW(
      {
        { **value.lock() = 2; }
        throw std::logic_error("after release");
      },
      std::logic_error);
  EXPECT_EQ(value.snapshot(), 2);
}

TEST(Guarded, LockHeldDuringUnwindingOfAnOuterExceptionStaysClean) {
  // A lock taken and released inside a destructor that runs during
  // unwinding must not count the outer exception as its own.
  Guarded<int> value(0);
  struct TouchOnDestroy {
    Guarded<int>& target;
    // An exception is already in flight when this lock is taken, so a mere check on release for
    // any uncaught exception would poison the value.
    ~TouchOnDestroy() { **target.lock() = 5; }
  };
  EXPECT_THROW(
      {
        TouchOnDestroy touch{value};
        throw std::logic_error("outer");
      },
      std::logic_error);
  EXPECT_EQ(value.snapshot(), 5);
}

// Four threads with 10000 increments each give 40000; a lost update would leave less.
TEST(Guarded, SerialisesWriters) {
  Guarded<int> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 10000; ++i) {
        **counter.lock() += 1;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter.snapshot(), 40000);
}

}  // namespace
}  // namespace tobrin
