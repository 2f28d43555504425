// Reading the selection through the accessibility interface, without
// touching the clipboard or sending keys.
#pragma once

#include <chrono>

#include "core/capture/wait_clock.h"
#include "core/ports/accessible_node.h"
#include "core/ports/selection_sources.h"

namespace tobrin::capture {

// Limit of every accessibility call of one reading.
inline constexpr std::chrono::milliseconds accessibility_timeout{400};
// How long an application met for the first time is asked again while it
// wakes its accessibility up (Firefox on a loaded machine took over 600 ms
// to give the first press its boxes), how long a known one is asked again
// while a page just loaded lays out, and how often.
inline constexpr std::chrono::milliseconds waking_limit{1500};
inline constexpr std::chrono::milliseconds laying_out_limit{600};
inline constexpr std::chrono::milliseconds waking_step{40};

// The selection of the object that holds it (see find_selection_holder),
// with the text around it and its screen rectangle; or a password field;
// or nothing (no focused object, no selection, only white space) to let the
// clipboard try. Once the text is known, a failed read only drops the
// context or the bounds. Only the window of text the context needs is read.
// An application met for the first time, or one answering with empty
// boxes, is read again until it gives the selection and its bounds, for
// `waking_limit` (`laying_out_limit` for a known one) at most. One reading runs at a time in the
// process.
ports::AccessibilityReading read_selection(ports::AccessibilityDesktop& desktop, WaitClock& clock);
ports::AccessibilityReading read_selection(ports::AccessibilityDesktop& desktop);

}  // namespace tobrin::capture
