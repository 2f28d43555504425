// One data-control offer: a selection's MIME types as the compositor
// announced them, and the way to ask its owner for the data.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/wayland/wayland_ptr.h"

namespace tobrin::platform::wayland {

class DataControlOffer {
 public:
  // Takes the proxy the device's data_offer event made; its types arrive
  // on the event thread before the offer is set as a selection.
  explicit DataControlOffer(zwlr_data_control_offer_v1* proxy);
  DataControlOffer(const DataControlOffer&) = delete;
  DataControlOffer& operator=(const DataControlOffer&) = delete;

  zwlr_data_control_offer_v1* proxy() const { return proxy_.get(); }
  const std::vector<std::string>& types() const { return types_; }

  // Asks the owner to write the data of `type` to `fd`; the request carries
  // a copy of it.
  void receive(const std::string& type, int fd);

 private:
  friend struct OfferEvents;

  WaylandPtr<zwlr_data_control_offer_v1> proxy_;
  std::vector<std::string> types_;
};

}  // namespace tobrin::platform::wayland
