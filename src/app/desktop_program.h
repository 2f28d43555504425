// The desktop program once GTK is up: the Linux parts, the core over them and
// the routing of window events to the core. `run` drives it; the benchmarks
// build the very same thing in their own process.
#pragma once

#include <tl/expected.hpp>

#include <string>

#include "app/core_wiring.h"
#include "app/linux_desktop.h"
#include "platform/linux/embedded_files.h"

namespace tobrin::app {

class DesktopProgram {
 public:
  // gtk_init() must have run.
  explicit DesktopProgram(platform::EmbeddedFiles pages);
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  LinuxDesktop& desktop() { return desktop_; }
  DesktopCore& core() { return core_; }

  // The setup step; an error stops the start.
  tl::expected<void, std::string> start() { return core_.start(); }

 private:
  LinuxDesktop desktop_;
  DesktopCore core_;
};

}  // namespace tobrin::app
