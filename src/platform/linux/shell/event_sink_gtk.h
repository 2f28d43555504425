// Native events to every page, as the "tobrin:event" DOM event.
#pragma once

#include <string>
#include <string_view>

#include "core/ports/event_sink.h"
#include "platform/linux/shell/window_shell_gtk.h"

namespace tobrin::platform {

// The script that dispatches `event` in a page.
std::string event_dispatch_script(std::string_view event);

class GtkEventSink final : public ports::EventSink {
 public:
  explicit GtkEventSink(GtkWindowShell& shell) : shell_(shell) {}
  void emit(std::string_view event) override;

 private:
  GtkWindowShell& shell_;
};

}  // namespace tobrin::platform
