/*
 * Turns text handed in from outside into a Capture, with the frontmost application's name and the
 * accessibility permission, and passes it to the installed callback.
 */
#include "core/capture/services_entry.h"

#include "core/text/captured_text.h"

namespace tobrin::capture {

void ServicesEntry::install(PresentCapture present) {
  std::call_once(installed_, [&] {
    // call_once only orders the installers among themselves; the lock is for add_to_tobrin, which
    // may read present_ at the same time.
    const std::lock_guard lock(mutex_);
    present_ = std::move(present);
  });
}

void ServicesEntry::add_to_tobrin(std::optional<std::string_view> raw) {
  std::optional<std::string> app = workspace_.frontmost_app_name();
  std::optional<std::string> text;
  if (raw) {
    text = text::normalize_captured_text(*raw);
  }
  const Permission permission = workspace_.accessibility_permission();

  PresentCapture present;
  {
    // Copied under the lock and called after its release, so a callback that enters add_to_tobrin
    // again does not deadlock.
    const std::lock_guard lock(mutex_);
    present = present_;
  }
  if (!present) {
    return;
  }
  present(Capture{.bounds = std::nullopt,
                  .screen_bounds = std::nullopt,
                  .text = std::move(text),
                  .context = std::nullopt,
                  .app = std::move(app),
                  .permission = permission,
                  .via = CaptureVia::service});
}

}  // namespace tobrin::capture
