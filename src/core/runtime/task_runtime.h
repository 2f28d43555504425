// The background task runtime: one thread running an asio io_context, on
// which asynchronous work runs as C++20 coroutines (asio::awaitable). Timer
// and socket waits occupy no thread. Blocking calls that cannot be avoided
// (the secret store) run on a separate one-thread pool through run_blocking,
// so the io thread never blocks.
//
// Results go back to other threads through the completion a caller supplies
// to spawn(); the completion runs on the io thread, and a caller that needs
// its own thread (the desktop's main loop) posts from there, e.g. with
// WindowShell::run_on_main.
//
// Lifetime: destroy everything that has work pending on the runtime (the net
// client, the session) before the runtime itself.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <tl/expected.hpp>

#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace tobrin::runtime {

// What a spawned task ended with: its value, or the exception that left it.
template <class T>
using TaskOutcome = tl::expected<T, std::exception_ptr>;

class TaskRuntime {
 public:
  // Starts the io thread and the blocking pool.
  TaskRuntime();
  // Stops the loop, abandons tasks that are still suspended, joins the threads.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }

  // Starts the task on the io thread; on_done receives its outcome there.
  template <class T>
  void spawn(asio::awaitable<T> task, std::function<void(TaskOutcome<T>)> on_done) {
    asio::co_spawn(io_, std::move(task), Completion<T>{std::move(on_done)});
  }

  // Runs the task and waits for it on the calling thread, which must not be
  // the io thread. Rethrows what the task threw. For the setup step's one
  // synchronous read of the session, and for tests.
  template <class T>
  T block_on(asio::awaitable<T> task) {
    std::promise<T> promise;
    auto result = promise.get_future();
    spawn<T>(std::move(task), [&promise](TaskOutcome<T> outcome) {
      if (outcome) {
        if constexpr (std::is_void_v<T>) {
          promise.set_value();
        } else {
          promise.set_value(std::move(*outcome));
        }
      } else {
        promise.set_exception(outcome.error());
      }
    });
    return result.get();
  }

 private:
  template <class T>
  struct Completion {
    std::function<void(TaskOutcome<T>)> on_done;
    void operator()(const std::exception_ptr& error, T value) const {
      if (error) {
        on_done(tl::unexpected(error));
      } else {
        on_done(std::move(value));
      }
    }
  };

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
  asio::thread_pool blocking_{1};
  std::thread thread_;
};

template <>
struct TaskRuntime::Completion<void> {
  std::function<void(TaskOutcome<void>)> on_done;
  void operator()(const std::exception_ptr& error) const {
    if (error) {
      on_done(tl::unexpected(error));
    } else {
      on_done({});
    }
  }
};

// Runs fn() on the blocking executor and resumes the calling coroutine on its
// own executor with the result. fn must not throw into the caller's lock
// scope unexpectedly: exceptions are rethrown in the caller.
template <class Fn>
auto run_blocking(asio::any_io_executor blocking, Fn fn)
    -> asio::awaitable<std::invoke_result_t<Fn&>> {
  using R = std::invoke_result_t<Fn&>;
  co_return co_await asio::co_spawn(
      blocking, [fn = std::move(fn)]() mutable -> asio::awaitable<R> { co_return fn(); },
      asio::use_awaitable);
}

}  // namespace tobrin::runtime
