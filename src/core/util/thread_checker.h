// Checks that an object's thread rule ("Main thread.") holds, in the style of
// Chromium's THREAD_CHECKER: a checker remembers the thread that constructed
// it (or, after detach(), the thread of its next check), and
// TOBRIN_DCHECK_ON_THREAD(checker) aborts with a clear message when called on
// another one. Debug and sanitizer builds check, and builds configured with
// TOBRIN_THREAD_CHECKS; in release builds the checker is empty and the macro
// compiles to nothing.
#pragma once

#if !defined(NDEBUG) || defined(TOBRIN_SANITIZE) || defined(TOBRIN_FORCE_THREAD_CHECKS)
#define TOBRIN_THREAD_CHECKS 1
#else
#define TOBRIN_THREAD_CHECKS 0
#endif

#if TOBRIN_THREAD_CHECKS
#include <mutex>
#include <thread>
#endif

namespace tobrin::util {

#if TOBRIN_THREAD_CHECKS

class ThreadChecker {
 public:
  ThreadChecker() : owner_(std::this_thread::get_id()) {}

  // True on the bound thread; binds to the calling thread when unbound.
  bool called_on_valid_thread() const;
  // Unbinds, for an object built on one thread and handed to another.
  void detach();

 private:
  mutable std::mutex mutex_;
  mutable std::thread::id owner_;
};

[[noreturn]] void thread_check_failed(const char* checker, const char* file, int line);

#define TOBRIN_DCHECK_ON_THREAD(checker)                                 \
  do {                                                                   \
    if (!(checker).called_on_valid_thread()) {                           \
      ::tobrin::util::thread_check_failed(#checker, __FILE__, __LINE__); \
    }                                                                    \
  } while (false)

#else

class ThreadChecker {
 public:
  static bool called_on_valid_thread() { return true; }
  void detach() {}
};

// Names the checker so that it counts as used, and evaluates nothing.
#define TOBRIN_DCHECK_ON_THREAD(checker) static_cast<void>(sizeof(checker))

#endif

}  // namespace tobrin::util
