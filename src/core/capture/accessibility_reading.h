// Reading the focused element's selection through the accessibility
// interface, without touching the clipboard or sending keys.
#pragma once

#include <chrono>
#include <optional>

#include "platform/focused_element.h"
#include "platform/selection_sources.h"

namespace tobrin::capture {

// Limit of every accessibility call of one reading.
inline constexpr std::chrono::milliseconds accessibility_timeout{400};

// The selection of the focused element, or nullopt (no element, a password
// field, no selected text, or only white space) to let the clipboard try.
// Once the text is known, a failed read only drops the context or bounds.
std::optional<platform::AccessibilitySelection> read_accessibility_selection(
    platform::AccessibilityDesktop& desktop);

}  // namespace tobrin::capture
