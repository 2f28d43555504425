// An event sink that records every event as {"event":NAME}.
#pragma once

#include <string>

#include "platform/event_sink.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class RecordingEventSink final : public platform::EventSink, public RecordingFake {
 public:
  void emit(std::string_view event) override { record({{"event", std::string(event)}}); }

  std::size_t count_event(std::string_view event) const {
    return count({{"event", std::string(event)}});
  }
};

}  // namespace tobrin::testing
