#include "platform/linux/wayland/data_control_source_wayland.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "platform/linux/wayland/pipe_io_wayland.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {
namespace {

// An application that reads a restored clipboard slowly gets this long.
constexpr std::chrono::milliseconds serve_limit{2000};

}  // namespace

struct SourceEvents {
  static void send(void* data, zwlr_data_control_source_v1* /*source*/, const char* mime_type,
                   int fd) {
    static_cast<const DataControlSource*>(data)->serve(mime_type, fd);
  }
  static void cancelled(void* data, zwlr_data_control_source_v1* /*source*/) {
    auto* source = static_cast<DataControlSource*>(data);
    // A copy: the call may drop the source, and with it the callback.
    const DataControlSource::Cancelled cancelled_now = source->cancelled_;
    cancelled_now(source);
  }
  static constexpr zwlr_data_control_source_v1_listener listener{.send = send,
                                                                 .cancelled = cancelled};
};

DataControlSource::DataControlSource(zwlr_data_control_manager_v1* manager,
                                     std::vector<ports::PasteboardPair> pairs, Cancelled cancelled)
    : proxy_(zwlr_data_control_manager_v1_create_data_source(manager)),
      pairs_(std::move(pairs)),
      cancelled_(std::move(cancelled)) {
  zwlr_data_control_source_v1_add_listener(proxy_.get(), &SourceEvents::listener, this);
  for (const ports::PasteboardPair& pair : pairs_) {
    zwlr_data_control_source_v1_offer(proxy_.get(), pair.type.c_str());
  }
}

// Runs on the event thread, which alone drops sources, so the data stays
// put while it is written.
void DataControlSource::serve(const char* mime_type, int fd) const {
  const std::string_view type(mime_type);
  const auto pair = std::find_if(pairs_.begin(), pairs_.end(),
                                 [&](const ports::PasteboardPair& p) { return p.type == type; });
  if (pair != pairs_.end()) {
    write_all(fd, pair->data, Clock::now() + serve_limit);
  }
  close(fd);
}

}  // namespace tobrin::platform::wayland
