#include "core/capture/accessibility_reading.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/capture/block_text.h"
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

std::optional<geometry::PixelRect> united(const std::optional<geometry::PixelRect>& a,
                                          const std::optional<geometry::PixelRect>& b) {
  if (!usable(a) || !usable(b)) {
    return usable(a) ? a : (usable(b) ? b : std::nullopt);
  }
  const double left = std::min(a->x, b->x);
  const double top = std::min(a->y, b->y);
  const double right = std::max(a->x + a->width, b->x + b->width);
  const double bottom = std::max(a->y + a->height, b->y + b->height);
  return geometry::PixelRect{left, top, right - left, bottom - top};
}

struct Bounds {
  std::optional<geometry::PixelRect> rect;
  // The application answered with an empty box: it may not have laid its
  // text out for the accessibility interface yet.
  bool empty_answer = false;
};

// The range's extents together with its first and last characters: where
// an application reports none for the range, or only part of it (Firefox
// on a page it has just begun to describe gives the last character alone),
// the characters still span it.
void add_range_bounds(ports::AccessibleNode& node, ports::CharRange range, Bounds& bounds) {
  const std::optional<geometry::PixelRect> whole = node.range_extents(range);
  bounds.empty_answer = bounds.empty_answer || (whole && !usable(whole));
  std::optional<geometry::PixelRect> rect = usable(whole) ? whole : std::nullopt;
  if (range.end > range.start) {
    const std::optional<geometry::PixelRect> first = node.character_extents(range.start);
    const std::optional<geometry::PixelRect> last =
        range.end - 1 > range.start ? node.character_extents(range.end - 1) : first;
    bounds.empty_answer = bounds.empty_answer || (first && !usable(first));
    rect = united(rect, united(first, last));
  }
  bounds.rect = united(bounds.rect, rect);
}

// The selection's rectangle in the deepest objects holding it: the word of
// a link, not the paragraph; over two paragraphs, from the first selected
// character to the last.
Bounds selection_bounds(const TextPoint& start, const TextPoint& end) {
  Bounds bounds;
  if (start.node == end.node) {
    add_range_bounds(*start.node, ports::CharRange{start.offset, end.offset}, bounds);
  } else {
    add_range_bounds(*start.node, ports::CharRange{start.offset, start.offset + 1}, bounds);
    add_range_bounds(*end.node, ports::CharRange{end.offset - 1, end.offset}, bounds);
  }
  return bounds;
}

struct Attempt {
  ports::AccessibilityReading reading;
  bool empty_box = false;
};

Attempt read_once(ports::AccessibilityDesktop& desktop) {
  const std::vector<std::unique_ptr<ports::AccessibleNode>> focused = desktop.focused_nodes();
  HolderSearch search = find_selection_holder(focused);
  if (search.password_field) {
    return Attempt{ports::AccessibilityReading{std::nullopt, true}};
  }
  if (!search.holder) {
    return {};
  }
  BlockReader reader;
  std::optional<BlockSelection> read = reader.read(*search.holder->block, search.holder->range);
  if (!read) {
    return {};
  }
  std::optional<std::string> text = text::normalize_captured_text(read->text);
  if (!text) {
    return {};
  }
  ports::AccessibilitySelection result;
  result.text = std::move(*text);
  result.context = std::move(read->context);
  Bounds bounds = selection_bounds(read->start, read->end);
  result.bounds = bounds.rect;
  return Attempt{ports::AccessibilityReading{std::move(result), false}, bounds.empty_answer};
}

// An empty box beside usable ones means part of the range is not laid out
// yet: the bounds may be those of its last character alone.
bool complete(const Attempt& attempt) {
  return attempt.reading.password_field ||
         (attempt.reading.selection && attempt.reading.selection->bounds && !attempt.empty_box);
}

}  // namespace

ports::AccessibilityReading read_selection(ports::AccessibilityDesktop& desktop) {
  SteadyWaitClock clock;
  return read_selection(desktop, clock);
}

ports::AccessibilityReading read_selection(ports::AccessibilityDesktop& desktop, WaitClock& clock) {
  const std::lock_guard one_at_a_time(reading_guard());
  desktop.set_messaging_timeout(accessibility_timeout);
  Attempt attempt = read_once(desktop);
  // An application asked for the first time may only now be building what
  // it shows the accessibility interface (Firefox: the selection first,
  // then the boxes of the text), and a page just loaded may not be laid out
  // for it yet; ask again for a little while.
  const bool waking = desktop.first_contact();
  const auto deadline = clock.now() + (waking ? waking_limit : laying_out_limit);
  while (!complete(attempt) && (waking || attempt.empty_box) && clock.now() < deadline) {
    // The last pause ends at the deadline, not a step past it.
    clock.sleep_for(std::min<std::chrono::milliseconds>(
        waking_step, std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now())));
    Attempt next = read_once(desktop);
    if (next.reading.password_field || next.reading.selection || !attempt.reading.selection) {
      attempt = std::move(next);
    } else {
      attempt.empty_box = next.empty_box;
    }
  }
  return std::move(attempt.reading);
}

}  // namespace tobrin::capture
