// What a platform fake saw, as JSON records in the harness's output form
// ({"window":"popup","op":"show"}, {"event":"popup:open"}, ...): kept in a
// log for tests and passed to an observer (the harness prints them).
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace tobrin::testing {

using Record = nlohmann::ordered_json;

class RecordingFake {
 public:
  // Called on the thread of the operation, outside the fake's own lock.
  void set_observer(std::function<void(const Record&)> observer) {
    const std::lock_guard held(log_mutex_);
    observer_ = std::move(observer);
  }

  std::vector<Record> log() const {
    const std::lock_guard held(log_mutex_);
    return log_;
  }
  void clear_log() {
    const std::lock_guard held(log_mutex_);
    log_.clear();
  }
  std::size_t count(const Record& record) const {
    const std::lock_guard held(log_mutex_);
    return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), record));
  }

 protected:
  void record(const Record& entry) {
    std::function<void(const Record&)> observer;
    {
      const std::lock_guard held(log_mutex_);
      log_.push_back(entry);
      observer = observer_;
    }
    if (observer) {
      observer(entry);
    }
  }

 private:
  mutable std::mutex log_mutex_;
  std::vector<Record> log_;
  std::function<void(const Record&)> observer_;
};

}  // namespace tobrin::testing
