// The capture of one shortcut press and its hand-over to the card window.
#pragma once

#include "core/desktop/app.h"
#include "core/model/capture.h"

namespace tobrin::desktop {

// The whole capture for one press, on the press's own thread: the frontmost
// application, the permission, then the accessibility reader and, without a
// selection, the clipboard attempt. A focused password field ends it with
// nothing read. A card is presented for every press.
// With the permission "not_needed" (Linux) the readers run and the capture
// keeps that value.
void capture_selection(App& app);

// Stores the capture in the slot (replacing what was there), then hands the
// card's presentation to the main thread. Callable from any thread. A
// poisoned capture lock stops here: nothing is presented.
void present_capture(App& app, capture::Capture capture);

// Empties the slot; false when its lock is poisoned.
bool clear_capture(App& app);

}  // namespace tobrin::desktop
