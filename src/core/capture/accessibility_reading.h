// Reading the selection through the accessibility interface, without
// touching the clipboard or sending keys.
#pragma once

#include <chrono>

#include "core/ports/accessible_node.h"
#include "core/ports/selection_sources.h"

namespace tobrin::capture {

// Limit of every accessibility call of one reading.
inline constexpr std::chrono::milliseconds accessibility_timeout{400};

// The selection of the object that holds it (see find_selection_holder),
// with the text around it and its screen rectangle; or a password field;
// or nothing (no focused object, no selection, only white space) to let the
// clipboard try. Once the text is known, a failed read only drops the
// context or the bounds. Only the window of text the context needs is read.
// One reading runs at a time in the process.
ports::AccessibilityReading read_selection(ports::AccessibilityDesktop& desktop);

}  // namespace tobrin::capture
