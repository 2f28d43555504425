// Tasks on the runtime's io thread that can all be stopped at once: the
// program's quit must not wait for a connect's 600 s wait or a card job's
// polling.
//
// cancel_all() sends each task of the group still running a terminal
// cancellation: the timer, socket or nested task it waits for ends with
// operation_aborted, and every later co_await in it throws the same, so
// the task unwinds and its on_done receives that exception. Waits that do
// not take part in cancellation (an HTTP exchange, the session lock) end on
// their own; the task then stops at its next co_await. A task spawned after
// cancel_all() does not start: its on_done receives operation_aborted.
//
// spawn() and cancel_all() may be called from any thread; the group's
// bookkeeping lives on the io thread.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/system_error.hpp>

#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <utility>

#include "core/runtime/task_runtime.h"

namespace tobrin::runtime {

class TaskGroup {
 public:
  // `io` runs the tasks (TaskRuntime::executor()).
  explicit TaskGroup(asio::any_io_executor io) : state_(std::make_shared<State>(std::move(io))) {}

  template <class T>
  void spawn(asio::awaitable<T> task, std::function<void(TaskOutcome<T>)> on_done) {
    asio::post(state_->io, [state = state_, task = std::move(task),
                            on_done = std::move(on_done)]() mutable {
      if (state->cancelled) {
        on_done(tl::unexpected(
            std::make_exception_ptr(asio::system_error(asio::error::operation_aborted))));
        return;
      }
      const auto running = state->running.emplace(state->running.end());
      asio::co_spawn(
          state->io, std::move(task),
          asio::bind_cancellation_slot(running->signal.slot(),
                                       Completion<T>{state, running, std::move(on_done)}));
    });
  }

  void cancel_all() {
    asio::post(state_->io, [state = state_] {
      state->cancelled = true;
      for (auto& task : state->running) {
        if (!task.done) {
          task.signal.emit(asio::cancellation_type::terminal);
        }
      }
    });
  }

 private:
  struct Running {
    asio::cancellation_signal signal;
    bool done = false;
  };
  struct State {
    explicit State(asio::any_io_executor executor) : io(std::move(executor)) {}
    asio::any_io_executor io;
    bool cancelled = false;      // io thread only
    std::list<Running> running;  // io thread only
  };
  using Task = std::list<Running>::iterator;

  // Marks the task ended; its signal goes once the spawn has let go of it.
  static void forget(const std::shared_ptr<State>& state, Task task) {
    task->done = true;
    asio::post(state->io, [state, task] { state->running.erase(task); });
  }

  template <class T>
  struct Completion {
    std::shared_ptr<State> state;
    Task task;
    std::function<void(TaskOutcome<T>)> on_done;
    void operator()(const std::exception_ptr& error, T value) const {
      forget(state, task);
      if (error) {
        on_done(tl::unexpected(error));
      } else {
        on_done(std::move(value));
      }
    }
  };

  std::shared_ptr<State> state_;
};

template <>
struct TaskGroup::Completion<void> {
  std::shared_ptr<State> state;
  Task task;
  std::function<void(TaskOutcome<void>)> on_done;
  void operator()(const std::exception_ptr& error) const {
    forget(state, task);
    if (error) {
      on_done(tl::unexpected(error));
    } else {
      on_done({});
    }
  }
};

}  // namespace tobrin::runtime
