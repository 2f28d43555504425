#include "platform/linux/shell/event_sink_gtk.h"

#include <nlohmann/json.hpp>

namespace tobrin::platform {

std::string event_dispatch_script(std::string_view event) {
  const std::string name = nlohmann::json(std::string(event))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.dispatchEvent(new CustomEvent(\"tobrin:event\", {detail: {name: " + name + "}}));";
}

void GtkEventSink::emit(std::string_view event) {
  // Queued even on the main thread, so an event never runs inside the
  // caller's window work.
  shell_.run_on_main(
      [this, script = event_dispatch_script(event)] { shell_.evaluate_in_every_page(script); });
}

}  // namespace tobrin::platform
