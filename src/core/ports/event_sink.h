// Native events to every page: "popup:open", "panel:open",
// "session:changed", "settings:changed", "recent:changed". No payload.
#pragma once

#include <string_view>

namespace tobrin::ports {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Callable from any thread.
  virtual void emit(std::string_view event) = 0;
};

}  // namespace tobrin::ports
