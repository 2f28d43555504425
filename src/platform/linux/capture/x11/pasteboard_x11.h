// The X11 CLIPBOARD as a pasteboard of one item, for one capture: the
// owner's targets and bytes, a change count from XFixes owner-change
// notices, and the restore through the program's ClipboardOwner.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <utility>

#include "core/ports/pasteboard.h"
#include "platform/linux/capture/x11/clipboard_owner_x11.h"
#include "platform/linux/capture/x11/selection_reader_x11.h"

namespace tobrin::platform::x11 {

class X11Pasteboard final : public ports::Pasteboard {
 public:
  X11Pasteboard(Display* display, ClipboardOwner& owner);
  ~X11Pasteboard() override;
  X11Pasteboard(const X11Pasteboard&) = delete;
  X11Pasteboard& operator=(const X11Pasteboard&) = delete;

  std::vector<std::vector<std::string>> item_types() override;
  std::optional<std::string> data_for_type(std::size_t item, const std::string& type) override;
  std::uint64_t change_count() override;
  std::optional<std::string> plain_text() override;
  void clear_contents() override;
  void write_items(const std::vector<ports::PasteboardItem>& items) override;

 private:
  Display* display_;
  ClipboardOwner& owner_;
  SelectionReader reader_;
  Atom clipboard_;
  int fixes_event_base_ = -1;
  std::uint64_t changes_ = 0;
  // How each saved target was typed, to serve it back the same way.
  std::map<std::string, std::pair<std::string, int>> saved_types_;
};

}  // namespace tobrin::platform::x11
