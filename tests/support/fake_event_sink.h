// An event sink for tests: records every event name, from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/event_sink.h"

namespace tobrin::testing {

class RecordingEventSink final : public ports::EventSink {
 public:
  void emit(std::string_view event) override {
    std::lock_guard held(mutex_);
    events_.emplace_back(event);
  }

  std::vector<std::string> events() const {
    std::lock_guard held(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace tobrin::testing
