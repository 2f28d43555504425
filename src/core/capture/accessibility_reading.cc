#include "core/capture/accessibility_reading.h"

#include <algorithm>
#include <mutex>

#include "core/capture/selection_context.h"
#include "core/capture/selection_holder.h"
#include "core/text/captured_text.h"

namespace tobrin::capture {
namespace {

// One reading at a time: the messaging limit is the desktop's, not the
// reading's.
std::mutex& reading_guard() {
  static std::mutex guard;
  return guard;
}

bool usable(const std::optional<geometry::PixelRect>& rect) {
  return rect && (rect->width > 0 || rect->height > 0);
}

// The range's extents; where an application reports none for a range
// (Firefox in screen coordinates), the box around its first and last
// characters.
std::optional<geometry::PixelRect> selection_bounds(ports::AccessibleNode& node,
                                                    ports::CharRange range) {
  std::optional<geometry::PixelRect> rect = node.range_extents(range);
  if (usable(rect) || range.end <= range.start) {
    return usable(rect) ? rect : std::nullopt;
  }
  const std::optional<geometry::PixelRect> first = node.character_extents(range.start);
  if (!usable(first)) {
    return std::nullopt;
  }
  const std::optional<geometry::PixelRect> last =
      range.end - 1 > range.start ? node.character_extents(range.end - 1) : first;
  if (!usable(last)) {
    return first;
  }
  const double left = std::min(first->x, last->x);
  const double top = std::min(first->y, last->y);
  const double right = std::max(first->x + first->width, last->x + last->width);
  const double bottom = std::max(first->y + first->height, last->y + last->height);
  return geometry::PixelRect{left, top, right - left, bottom - top};
}

}  // namespace

ports::AccessibilityReading read_selection(ports::AccessibilityDesktop& desktop) {
  const std::lock_guard one_at_a_time(reading_guard());
  desktop.set_messaging_timeout(accessibility_timeout);
  const std::vector<std::unique_ptr<ports::AccessibleNode>> focused = desktop.focused_nodes();
  HolderSearch search = find_selection_holder(focused);
  if (search.password_field) {
    return ports::AccessibilityReading{std::nullopt, true};
  }
  if (!search.holder) {
    return {};
  }
  SelectionHolder& holder = *search.holder;
  std::optional<std::string> text = text::normalize_captured_text(holder.text);
  if (!text) {
    return {};
  }
  ports::AccessibilitySelection result;
  result.text = std::move(*text);

  // A stale selection beyond the end of the text is clamped to it.
  ports::CharRange range = holder.range;
  const std::optional<std::int64_t> count = holder.node->character_count();
  if (count) {
    range.end = std::clamp<std::int64_t>(range.end, 0, *count);
    range.start = std::clamp<std::int64_t>(range.start, 0, range.end);
  }
  const auto window = static_cast<std::int64_t>(context_window);
  ports::CharRange around{std::max<std::int64_t>(0, range.start - window), range.end + window};
  if (count) {
    around.end = std::min(around.end, *count);
  }
  if (std::optional<std::string> context = holder.node->text(around)) {
    result.context = without_placeholders(*context);
  }
  result.bounds = selection_bounds(*holder.node, range);
  return ports::AccessibilityReading{std::move(result), false};
}

}  // namespace tobrin::capture
