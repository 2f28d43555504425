/*
 * Collects the MIME types an offer announces, one event at a time, and passes requests for the
 * data on to the compositor.
 */
#include "platform/linux/wayland/data_control_offer_wayland.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tobrin::platform::wayland {

struct OfferEvents {
  static void type(void* data, zwlr_data_control_offer_v1* /*offer*/, const char* mime_type) {
    static_cast<DataControlOffer*>(data)->types_.emplace_back(mime_type);
  }
  static constexpr zwlr_data_control_offer_v1_listener listener{.offer = type};
};

DataControlOffer::DataControlOffer(zwlr_data_control_offer_v1* proxy) : proxy_(proxy) {
  zwlr_data_control_offer_v1_add_listener(proxy_.get(), &OfferEvents::listener, this);
}

void DataControlOffer::receive(const std::string& type, int fd) {
  // This only queues the request; DataControlDevice::receive() flushes it after closing its own
  // write end.
  zwlr_data_control_offer_v1_receive(proxy_.get(), type.c_str(), fd);
}

}  // namespace tobrin::platform::wayland
