// The system clipboard as the clipboard fallback sees it: items of typed
// data, a counter that moves on every change, and a keyboard that can make
// the frontmost application copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::ports {

struct PasteboardPair {
  std::string type;
  std::string data;

  bool operator==(const PasteboardPair&) const = default;
};
using PasteboardItem = std::vector<PasteboardPair>;

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // The declared types of every item, in the clipboard's order.
  virtual std::vector<std::vector<std::string>> item_types() = 0;
  virtual std::optional<std::string> data_for_type(std::size_t item, const std::string& type) = 0;
  virtual std::uint64_t change_count() = 0;
  // The plain-text content, UTF-8.
  virtual std::optional<std::string> plain_text() = 0;
  virtual void clear_contents() = 0;
  virtual void write_items(const std::vector<PasteboardItem>& items) = 0;
};

// The keystroke that makes the focused window copy.
enum class CopyKeys {
  control_c,        // ordinary applications
  control_shift_c,  // terminals whose copy is Control+Shift+C
  none,             // terminals without a safe copy keystroke (xterm, rxvt)
};

class CopyKeyboard {
 public:
  virtual ~CopyKeyboard() = default;
  // True while any of shift, control, alt/option or super/command is down.
  virtual bool modifiers_down() = 0;
  // Posts one copy keystroke to the focused window; false when none could
  // be made (nothing was posted).
  virtual bool post_copy_keystroke() = 0;
};

}  // namespace tobrin::ports
