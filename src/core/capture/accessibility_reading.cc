#include "core/capture/accessibility_reading.h"

#include "core/capture/selection_context.h"
#include "core/text/captured_text.h"

namespace tobrin::capture {

std::optional<platform::AccessibilitySelection> read_accessibility_selection(
    platform::AccessibilityDesktop& desktop) {
  desktop.set_messaging_timeout(accessibility_timeout);
  const std::unique_ptr<platform::FocusedElement> element = desktop.focused_element();
  if (!element) {
    return std::nullopt;
  }
  // A password field's selection is never read.
  if (element->is_secure_text_field()) {
    return std::nullopt;
  }
  const std::optional<std::string> selected = element->selected_text();
  if (!selected) {
    return std::nullopt;
  }
  std::optional<std::string> text = text::normalize_captured_text(*selected);
  if (!text) {
    return std::nullopt;
  }

  platform::AccessibilitySelection result;
  result.text = std::move(*text);
  const std::optional<platform::Utf16Range> range = element->selected_text_range();
  if (!range) {
    return result;
  }
  if (const std::optional<std::u16string> value = element->value()) {
    result.context = selection_context(*value, range->location, range->length);
  }
  if (const std::optional<ScreenRect> rect = element->bounds_for_range(*range)) {
    if (rect->width > 0 || rect->height > 0) {
      result.bounds = rect;
    }
  }
  return result;
}

}  // namespace tobrin::capture
