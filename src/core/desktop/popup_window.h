// The card window: its presentation next to the selection and its fit to
// the page's height.
#pragma once

#include <tl/expected.hpp>

#include <string>

#include "core/desktop/app.h"
#include "core/model/capture.h"

namespace tobrin::desktop {

// The presentation task, on the main thread: place the card against the
// capture's bounds (or the pointer), show, focus, send "popup:open". Without
// a card window nothing happens; a poisoned placement record still places
// and shows the card but records nothing.
void present_card(App& app, const capture::Capture& capture);

// The window side of fit_popup for a finite height: resize (and move) the
// card so it stays attached to its anchor. Answers the message of a failed
// window operation, or "lock" when the placement record is poisoned. No card
// window is no failure.
tl::expected<void, std::string> fit_popup_window(App& app, double height);

}  // namespace tobrin::desktop
