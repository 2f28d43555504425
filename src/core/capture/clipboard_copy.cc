#include "core/capture/clipboard_copy.h"

#include <mutex>

#include "core/text/captured_text.h"

namespace tobrin::capture {
namespace {

// One clipboard for the whole process: an attempt that saved while another
// one's copy was on the clipboard would put that copy back as the user's.
std::mutex& attempt_guard() {
  static std::mutex guard;
  return guard;
}

}  // namespace

std::vector<ports::PasteboardItem> save_pasteboard(ports::Pasteboard& pasteboard) {
  std::vector<ports::PasteboardItem> saved;
  const std::vector<std::vector<std::string>> items = pasteboard.item_types();
  for (std::size_t i = 0; i < items.size(); ++i) {
    ports::PasteboardItem item;
    for (const std::string& type : items[i]) {
      if (std::optional<std::string> data = pasteboard.data_for_type(i, type)) {
        item.push_back({type, std::move(*data)});
      }
    }
    // An item whose types all fail still counts; it comes back empty.
    saved.push_back(std::move(item));
  }
  return saved;
}

std::optional<std::string> copy_selection_via_clipboard(ports::Pasteboard& pasteboard,
                                                        ports::CopyKeyboard& keyboard,
                                                        WaitClock& clock,
                                                        const ClipboardTimings& timings) {
  const std::lock_guard one_at_a_time(attempt_guard());
  const std::vector<ports::PasteboardItem> saved = save_pasteboard(pasteboard);
  const std::uint64_t count_before = pasteboard.change_count();

  // The shortcut's own modifiers would turn the copy into another chord.
  const auto modifier_deadline = clock.now() + timings.modifier_wait;
  while (keyboard.modifiers_down() && clock.now() < modifier_deadline) {
    clock.sleep_for(timings.modifier_poll);
  }

  if (!keyboard.post_copy_keystroke()) {
    return std::nullopt;
  }

  const auto change_deadline = clock.now() + timings.change_wait;
  while (pasteboard.change_count() == count_before && clock.now() < change_deadline) {
    clock.sleep_for(timings.change_poll);
  }
  if (pasteboard.change_count() == count_before) {
    // The application did not copy: the clipboard was never touched.
    return std::nullopt;
  }

  clock.sleep_for(timings.settle);
  const std::optional<std::string> copied = pasteboard.plain_text();

  pasteboard.clear_contents();
  if (!saved.empty()) {
    pasteboard.write_items(saved);
  }
  if (!copied) {
    return std::nullopt;
  }
  return text::normalize_captured_text(*copied);
}

}  // namespace tobrin::capture
