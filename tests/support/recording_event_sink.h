// An event sink that records every event as {"event":NAME}.
#pragma once

#include <string>

#include "core/ports/event_sink.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class RecordingEventSink final : public ports::EventSink, public RecordingFake {
 public:
  void emit(std::string_view event) override { record({{"event", std::string(event)}}); }

  std::size_t count_event(std::string_view event) const {
    return count({{"event", std::string(event)}});
  }
};

}  // namespace tobrin::testing
