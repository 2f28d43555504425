/*
 * Follows the clipboard and primary selection of one seat, hands their contents to other threads
 * and publishes a clipboard of its own. A selection starts as an offer object made on data_offer;
 * a later selection event looks it up by proxy and makes it current, dropping the one it replaces.
 * Readers then ask for the offered types or have the data sent through a pipe. A source set as the
 * clipboard stays owned here until its cancelled callback removes it. Offers, sources, current
 * pointers and the change counter share one mutex.
 */
#include "platform/linux/wayland/data_control_device_wayland.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "platform/linux/wayland/connection_wayland.h"
#include "platform/linux/wayland/pipe_io_wayland.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

struct DeviceEvents {
  static void data_offer(void* data, zwlr_data_control_device_v1* /*device*/,
                         zwlr_data_control_offer_v1* offer) {
    static_cast<DataControlDevice*>(data)->on_data_offer(offer);
  }
  static void selection(void* data, zwlr_data_control_device_v1* /*device*/,
                        zwlr_data_control_offer_v1* offer) {
    static_cast<DataControlDevice*>(data)->on_selection(Selection::clipboard, offer);
  }
  static void primary(void* data, zwlr_data_control_device_v1* /*device*/,
                      zwlr_data_control_offer_v1* offer) {
    static_cast<DataControlDevice*>(data)->on_selection(Selection::primary, offer);
  }
  static void finished(void* data, zwlr_data_control_device_v1* /*device*/) {
    static_cast<DataControlDevice*>(data)->connection_.lose();
  }
  static constexpr zwlr_data_control_device_v1_listener listener{.data_offer = data_offer,
                                                                 .selection = selection,
                                                                 .finished = finished,
                                                                 .primary_selection = primary};
};

DataControlDevice::DataControlDevice(WaylandConnection& connection,
                                     WaylandPtr<zwlr_data_control_manager_v1> manager,
                                     wl_seat* seat)
    : connection_(connection),
      manager_(std::move(manager)),
      device_(zwlr_data_control_manager_v1_get_data_device(manager_.get(), seat)) {
  // libwayland keeps the raw this pointer, so the object must stay at this address while events
  // can still be dispatched.
  zwlr_data_control_device_v1_add_listener(device_.get(), &DeviceEvents::listener, this);
}

// The offer attaches its listener before this handler returns, so the MIME type events that follow
// find it listening.
void DataControlDevice::on_data_offer(zwlr_data_control_offer_v1* proxy) {
  auto offer = std::make_unique<DataControlOffer>(proxy);
  const std::lock_guard lock(mutex_);
  offers_[proxy] = std::move(offer);
}

// A null proxy means the selection is now empty: it is not in the map, so the current pointer
// becomes null. With A current, an event for B erases A and selects B; a second event for B erases
// nothing.
void DataControlDevice::on_selection(Selection which, zwlr_data_control_offer_v1* proxy) {
  const std::lock_guard lock(mutex_);
  const auto found = offers_.find(proxy);
  DataControlOffer* const offer = found == offers_.end() ? nullptr : found->second.get();
  DataControlOffer*& selected = current(which);
  if (selected != nullptr && selected != offer) {
    offers_.erase(selected->proxy());
  }
  selected = offer;
  // Events that clear the clipboard or repeat the same offer count too; primary events do not.
  if (which == Selection::clipboard) {
    ++clipboard_changes_;
  }
}

// Destroys the source whose own event is being handled, so the pointer is dead once this returns.
void DataControlDevice::on_cancelled(DataControlSource* source) {
  const std::lock_guard lock(mutex_);
  std::erase_if(sources_,
                [&](const std::unique_ptr<DataControlSource>& s) { return s.get() == source; });
}

// Returns a reference so that on_selection() can replace the pointer itself; the caller holds
// mutex_.
DataControlOffer*& DataControlDevice::current(Selection which) {
  return which == Selection::clipboard ? clipboard_ : primary_;
}

std::uint64_t DataControlDevice::clipboard_changes() const {
  const std::lock_guard lock(mutex_);
  return clipboard_changes_;
}

// Nullopt means no selection, while an empty list is an offer that named no types. The list is
// copied under the lock because the next selection event may erase the offer.
std::optional<std::vector<std::string>> DataControlDevice::offered_types(Selection which) const {
  const std::lock_guard lock(mutex_);
  const DataControlOffer* offer = which == Selection::clipboard ? clipboard_ : primary_;
  if (offer == nullptr) {
    return std::nullopt;
  }
  return offer->types();
}

std::optional<std::string> DataControlDevice::receive(Selection which, const std::string& type,
                                                      Clock::time_point deadline,
                                                      std::size_t max_bytes) {
  std::array<int, 2> pipe_fds{-1, -1};
  if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  {
    // The lock covers the request but not the read below: the event thread needs the mutex for new
    // selections, and must itself serve the data when this program owns the clipboard.
    const std::lock_guard lock(mutex_);
    DataControlOffer* offer = current(which);
    if (offer == nullptr || !connection_.alive()) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      return std::nullopt;
    }
    offer->receive(type, pipe_fds[1]);
  }
  // While this copy of the write end is open, read_all() cannot see the end of the data, even
  // after the owner closes its own.
  close(pipe_fds[1]);
  // Without the flush the request could sit in the client's buffer while read_all() waits out its
  // deadline.
  connection_.flush();
  std::optional<std::string> data = read_all(pipe_fds[0], deadline, max_bytes);
  close(pipe_fds[0]);
  return data;
}

void DataControlDevice::set_clipboard(const std::vector<ports::PasteboardPair>& pairs) {
  // Setting a null source clears the clipboard.
  if (pairs.empty()) {
    zwlr_data_control_device_v1_set_selection(device_.get(), nullptr);
    connection_.flush();
    return;
  }
  auto source = std::make_unique<DataControlSource>(
      manager_.get(), pairs, [this](DataControlSource* cancelled) { on_cancelled(cancelled); });
  zwlr_data_control_source_v1* proxy = source->proxy();
  {
    // The source is stored before it becomes the selection, so on_cancelled() finds it however
    // soon the event comes.
    const std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
  }
  zwlr_data_control_device_v1_set_selection(device_.get(), proxy);
  connection_.flush();
}

}  // namespace tobrin::platform::wayland
