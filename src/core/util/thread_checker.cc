/*
 * Binds a checker to one thread under its mutex and ends the process with a message when a check
 * fails.
 */
#include "core/util/thread_checker.h"

#include <cstdio>
#include <cstdlib>

namespace tobrin::util {

#if TOBRIN_THREAD_CHECKS

bool ThreadChecker::called_on_valid_thread() const {
  const std::scoped_lock lock(mutex_);
  // A default-constructed id stands for no thread, so the first check after detach() claims the
  // object for its caller.
  if (owner_ == std::thread::id()) {
    owner_ = std::this_thread::get_id();
  }
  return owner_ == std::this_thread::get_id();
}

void ThreadChecker::detach() {
  const std::scoped_lock lock(mutex_);
  owner_ = std::thread::id();
}

void thread_check_failed(const char* checker, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: thread check failed: %s is used on a thread it does not belong to\n",
               file, line, checker);
  std::fflush(stderr);
  std::abort();
}

#endif

}  // namespace tobrin::util
