/*
 * Takes one shortcut press from reading the selection to showing the card. capture_selection fills
 * a Capture on the calling thread and ends on every path in present_capture, which stores a copy
 * in the shared slot and queues present_card on the main thread. clear_capture empties that same
 * slot.
 */
#include "core/desktop/capture_flow.h"

#include <utility>

#include "core/capture/accessibility_reading.h"
#include "core/capture/selection_copy.h"
#include "core/capture/wait_clock.h"
#include "core/desktop/popup_window.h"
#include "core/desktop/press_steps.h"
#include "core/util/log.h"

namespace tobrin::desktop {

using capture::Capture;
using capture::CaptureVia;
using capture::Permission;

void capture_selection(App& app) {
  auto& workspace = app.platform.workspace;
  std::optional<std::string> name = workspace.frontmost_app_name();
  const Permission permission = workspace.accessibility_permission();
  Capture found;
  found.app = std::move(name);
  found.permission = permission;
  if (permission == Permission::missing) {
    // Without the permission neither reader runs, not even the clipboard copy; the capture carries
    // only the application's name and the permission.
    note_press_step(app, PressStep::selection_read);
    present_capture(app, std::move(found));
    return;
  }
  ports::AccessibilityReading reading = capture::read_selection(app.platform.accessibility);
  if (reading.password_field) {
    // Nothing of a password field is read by any way: the card opens as for
    // no selection.
    note_press_step(app, PressStep::selection_read);
    present_capture(app, std::move(found));
    return;
  }
  capture::SteadyWaitClock clock;
  if (auto& selection = reading.selection) {
    found.text = std::move(selection->text);
    found.context = std::move(selection->context);
    // Still in screen pixels; present_card converts them to points.
    found.screen_bounds = selection->bounds;
    found.via = CaptureVia::accessibility;
  } else if (auto copied =
                 capture::copy_selection(app.platform.clipboard, app.config.copy_rules, clock)) {
    util::log_debug(util::LogArea::accessibility,
                    [] { return std::string("no selection read; it was copied instead"); });
    // Copied text comes without context or bounds, so present_card falls back to the pointer for
    // its anchor.
    found.text = std::move(*copied);
    found.via = CaptureVia::clipboard;
  } else {
    // The card then asks for the word; the line says neither path found one.
    util::log_failure(util::LogArea::clipboard,
                      "no selection through the accessibility bus or the clipboard");
  }
  note_press_step(app, PressStep::selection_read);
  present_capture(app, std::move(found));
}

void present_capture(App& app, Capture capture) {
  {
    // The inner scope releases the lock before the main thread is given work, so code run there
    // need not wait for this thread to let go of the slot.
    auto slot = app.state.capture_slot.lock();
    if (!slot) {
      return;
    }
    **slot = capture;
  }
  // The lambda owns its capture, because a later press may replace the slot before the main thread
  // gets to it.
  app.platform.windows.run_on_main(
      [&app, capture = std::move(capture)] { present_card(app, capture); });
}

bool clear_capture(App& app) {
  auto slot = app.state.capture_slot.lock();
  if (!slot) {
    return false;
  }
  // Reaches through the lock's guard to the stored optional, so the capture is reset and not the
  // guard.
  slot->operator*().reset();
  return true;
}

}  // namespace tobrin::desktop
