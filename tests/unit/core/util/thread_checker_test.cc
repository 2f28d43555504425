/*
 * Checks an object that is bound to one thread. What another thread gets depends on
 * TOBRIN_THREAD_CHECKS: with checks on it is refused, and with them off the checker is an empty
 * type that accepts it.
 */
#include "core/util/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace tobrin::util {
namespace {

// Joining at once keeps the reference valid for as long as the thread uses it.
void check_on_other_thread(const ThreadChecker& checker) {
  std::thread([&] { TOBRIN_DCHECK_ON_THREAD(checker); }).join();
}

TEST(ThreadChecker, OwnThreadPassesEveryTime) {
  const ThreadChecker checker;
  TOBRIN_DCHECK_ON_THREAD(checker);
  TOBRIN_DCHECK_ON_THREAD(checker);
  EXPECT_TRUE(checker.called_on_valid_thread());
}

#if TOBRIN_THREAD_CHECKS

using ThreadCheckerDeathTest = ::testing::Test;

TEST_F(ThreadCheckerDeathTest, OtherThreadAbortsNamingTheChecker) {
  // This style runs the test program afresh for the child instead of only forking, which suits a
  // statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ThreadChecker main_thread;
  EXPECT_DEATH(check_on_other_thread(main_thread),
               "thread check failed: checker is used on a thread");
}

TEST(ThreadChecker, OtherThreadIsNotValid) {
  const ThreadChecker checker;
  bool valid = true;
  std::thread([&] { valid = checker.called_on_valid_thread(); }).join();
  EXPECT_FALSE(valid);
}

// detach() drops the binding to the constructing thread. The worker's call then binds the checker
// anew, so the constructing thread is refused afterwards.
TEST(ThreadChecker, DetachedBindsToTheThreadOfItsNextCheck) {
  ThreadChecker checker;
  checker.detach();
  bool worker_valid = false;
  std::thread([&] { worker_valid = checker.called_on_valid_thread(); }).join();
  EXPECT_TRUE(worker_valid);
  EXPECT_FALSE(checker.called_on_valid_thread());
}

#else

TEST(ThreadChecker, ReleaseBuildChecksNothingAndHoldsNoState) {
  static_assert(std::is_empty_v<ThreadChecker>);
  const ThreadChecker checker;
  check_on_other_thread(checker);
  EXPECT_TRUE(checker.called_on_valid_thread());
}

#endif

}  // namespace
}  // namespace tobrin::util
