// The clipboard this program restored: a data-control source that serves
// its (type, data) pairs on the event thread until the compositor cancels it.
#pragma once

#include <functional>
#include <vector>

#include "core/ports/pasteboard.h"
#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class DataControlSource {
 public:
  // Runs on the event thread once the source is replaced; it may drop the source.
  using Cancelled = std::function<void(DataControlSource*)>;

  // Offers every pair's type; no event reaches the source before it is set
  // as a selection.
  DataControlSource(zwlr_data_control_manager_v1* manager, std::vector<ports::PasteboardPair> pairs,
                    Cancelled cancelled);
  DataControlSource(const DataControlSource&) = delete;
  DataControlSource& operator=(const DataControlSource&) = delete;

  zwlr_data_control_source_v1* proxy() const { return proxy_.get(); }

 private:
  friend struct SourceEvents;

  void serve(const char* mime_type, int fd) const;

  WaylandPtr<zwlr_data_control_source_v1> proxy_;
  const std::vector<ports::PasteboardPair> pairs_;
  Cancelled cancelled_;
};

}  // namespace tobrin::platform::wayland
