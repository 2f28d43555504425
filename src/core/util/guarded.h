// A value behind its own mutex that remembers a failure while it was held.
//
// When an exception leaves a scope that holds the lock, the value may be half
// changed; the mutex is then "poisoned" and every later lock() answers
// nullopt, so callers report it instead of reading a broken value.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tobrin {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_start_(other.exceptions_at_start_) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_start_) {
        owner_->poisoned_ = true;
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_start_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // The locked value, or nullopt when a failure poisoned it.
  std::optional<Lock> lock() {
    Lock held(*this);
    if (poisoned_) {
      return std::nullopt;
    }
    return std::optional<Lock>(std::move(held));
  }

  // A copy of the value, or nullopt when poisoned.
  std::optional<T> snapshot() {
    auto held = lock();
    if (!held) {
      return std::nullopt;
    }
    return **held;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;  // written and read only with mutex_ held
};

}  // namespace tobrin
