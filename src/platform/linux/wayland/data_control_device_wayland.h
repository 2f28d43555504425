// The seat's data-control device: the current clipboard and primary
// selection as offers, and the clipboard this program sets.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/pasteboard.h"
#include "platform/linux/wayland/data_control_offer_wayland.h"
#include "platform/linux/wayland/data_control_source_wayland.h"
#include "platform/linux/wayland/selection_wayland.h"
#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class WaylandConnection;

class DataControlDevice {
 public:
  // The device of `seat`; the current selections arrive with the next
  // roundtrip. Its end (or the connection's) marks `connection` lost.
  DataControlDevice(WaylandConnection& connection, WaylandPtr<zwlr_data_control_manager_v1> manager,
                    wl_seat* seat);
  DataControlDevice(const DataControlDevice&) = delete;
  DataControlDevice& operator=(const DataControlDevice&) = delete;

  std::uint64_t clipboard_changes() const;
  std::optional<std::vector<std::string>> offered_types(Selection which) const;
  std::optional<std::string> receive(Selection which, const std::string& type,
                                     std::chrono::steady_clock::time_point deadline,
                                     std::size_t max_bytes);
  void set_clipboard(const std::vector<ports::PasteboardPair>& pairs);

 private:
  friend struct DeviceEvents;

  // The event thread's listeners.
  void on_data_offer(zwlr_data_control_offer_v1* proxy);
  void on_selection(Selection which, zwlr_data_control_offer_v1* proxy);
  void on_cancelled(DataControlSource* source);

  DataControlOffer*& current(Selection which);

  WaylandConnection& connection_;
  WaylandPtr<zwlr_data_control_manager_v1> manager_;
  WaylandPtr<zwlr_data_control_device_v1> device_;

  // Changed by the event thread's listeners and read by capture threads,
  // under `mutex_`.
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<DataControlSource>> sources_;
  std::map<zwlr_data_control_offer_v1*, std::unique_ptr<DataControlOffer>> offers_;
  DataControlOffer* clipboard_ = nullptr;
  DataControlOffer* primary_ = nullptr;
  std::uint64_t clipboard_changes_ = 0;
};

}  // namespace tobrin::platform::wayland
