// A mutex for coroutines: a task waiting for it is suspended, not blocking a
// thread, and resumes on its own executor when the lock is handed to it.
// Waiters are served in arrival order; unlock hands the lock straight to the
// first waiter, so no newcomer can overtake the queue. lock() and unlock may
// be called from any thread. Unlike Guarded, it does not poison: an
// exception that unwinds through a held lock simply releases it.
//
//   auto held = co_await mutex.lock();   // released when `held` goes
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace tobrin::runtime {

class AsyncMutex {
 public:
  // Ownership of the locked mutex; unlocks when destroyed.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    bool owns_lock() const { return owner_ != nullptr; }
    void release() {
      if (owner_ != nullptr) {
        std::exchange(owner_, nullptr)->unlock();
      }
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    AsyncMutex* owner_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;
  ~AsyncMutex() = default;

  // Waits for the lock. The mutex must outlive every waiter.
  asio::awaitable<Guard> lock() {
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [this](auto handler) { enqueue(std::move(handler)); }, asio::use_awaitable);
    co_return Guard(this);
  }

  // Takes the lock when it is free, without waiting.
  Guard try_lock();

 private:
  // A suspended waiter, resumed on its own executor.
  class Waiter {
   public:
    virtual ~Waiter() = default;
    virtual void wake() = 0;
  };

  template <class Handler>
  class HandlerWaiter final : public Waiter {
   public:
    explicit HandlerWaiter(Handler handler)
        : work_(asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work_t::tracked)),
          handler_(std::move(handler)) {}
    void wake() override {
      asio::post(work_, [handler = std::move(handler_)]() mutable { handler(); });
    }

   private:
    // Keeps the waiter's io_context running while it waits.
    decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                          asio::execution::outstanding_work_t::tracked)) work_;
    Handler handler_;
  };

  template <class Handler>
  void enqueue(Handler handler) {
    auto waiter = std::make_unique<HandlerWaiter<Handler>>(std::move(handler));
    {
      std::lock_guard held(state_);
      if (locked_) {
        waiters_.push_back(std::move(waiter));
        return;
      }
      locked_ = true;
    }
    waiter->wake();
  }

  void unlock();

  std::mutex state_;
  bool locked_ = false;                          // guarded by state_
  std::deque<std::unique_ptr<Waiter>> waiters_;  // guarded by state_
};

}  // namespace tobrin::runtime
