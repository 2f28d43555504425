// Text handed to the program from outside (a desktop action, a script)
// becomes a capture exactly like a shortcut capture, without a keystroke
// and without touching the clipboard.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/capture.h"
#include "core/ports/selection_sources.h"

namespace tobrin::capture {

using PresentCapture = std::function<void(Capture)>;

class ServicesEntry {
 public:
  explicit ServicesEntry(ports::Workspace& workspace) : workspace_(workspace) {}

  // Called once start-up has finished; the first call wins, later ones are
  // ignored.
  void install(PresentCapture present);

  // Presents `raw` as a capture with via "service". Text arriving before
  // `install` is dropped.
  void add_to_tobrin(std::optional<std::string_view> raw);

 private:
  ports::Workspace& workspace_;
  std::once_flag installed_;
  std::mutex mutex_;
  PresentCapture present_;
};

}  // namespace tobrin::capture
