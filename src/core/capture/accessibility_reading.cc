#include "core/capture/accessibility_reading.h"

#include <algorithm>

#include "core/capture/selection_context.h"
#include "core/capture/selection_holder.h"
#include "core/text/captured_text.h"

namespace tobrin::capture {

platform::AccessibilityReading read_selection(platform::AccessibilityDesktop& desktop) {
  desktop.set_messaging_timeout(accessibility_timeout);
  const std::vector<std::unique_ptr<platform::AccessibleNode>> focused = desktop.focused_nodes();
  HolderSearch search = find_selection_holder(focused);
  if (search.password_field) {
    return platform::AccessibilityReading{std::nullopt, true};
  }
  if (!search.holder) {
    return {};
  }
  SelectionHolder& holder = *search.holder;
  std::optional<std::string> text = text::normalize_captured_text(holder.text);
  if (!text) {
    return {};
  }
  platform::AccessibilitySelection result;
  result.text = std::move(*text);

  // A stale selection beyond the end of the text is clamped to it.
  platform::CharRange range = holder.range;
  const std::optional<std::int64_t> count = holder.node->character_count();
  if (count) {
    range.end = std::clamp<std::int64_t>(range.end, 0, *count);
    range.start = std::clamp<std::int64_t>(range.start, 0, range.end);
  }
  const auto window = static_cast<std::int64_t>(context_window);
  platform::CharRange around{std::max<std::int64_t>(0, range.start - window), range.end + window};
  if (count) {
    around.end = std::min(around.end, *count);
  }
  if (std::optional<std::string> context = holder.node->text(around)) {
    result.context = without_placeholders(*context);
  }
  if (const std::optional<ScreenRect> rect = holder.node->range_extents(range)) {
    if (rect->width > 0 || rect->height > 0) {
      result.bounds = rect;
    }
  }
  return platform::AccessibilityReading{std::move(result), false};
}

}  // namespace tobrin::capture
