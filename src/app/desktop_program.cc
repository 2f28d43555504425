/*
 * Ties the window shell's events to the core; the handler is set in the constructor body, once
 * core_ exists to take them.
 */
#include "app/desktop_program.h"

#include "tobrin/build_config.h"

namespace tobrin::app {

DesktopProgram::DesktopProgram(platform::EmbeddedFiles pages)
    : desktop_(pages, build::development_build), core_(desktop_) {
  desktop_.shell().set_window_event_handler(
      [this](std::string_view label, platform::WindowEvent event) {
        core_.on_window_event(label, event);
      });
}

}  // namespace tobrin::app
