// The Wayland clipboard as a pasteboard of one item, for one capture: the
// selection's MIME types and bytes through data-control, a change count from
// its selection events, and the restore served by the compositor link.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/pasteboard.h"
#include "platform/linux/wayland/compositor_link_wayland.h"

namespace tobrin::platform::wayland {

// False for the X11 selection protocol's own targets, which XWayland
// applications may list beside their data types.
bool savable_type(std::string_view type);
// The type to read plain UTF-8 text as, by preference; nullopt when none.
std::optional<std::string> plain_text_type(const std::vector<std::string>& types);

class WaylandPasteboard final : public ports::Pasteboard {
 public:
  explicit WaylandPasteboard(CompositorLink& link) : link_(link) {}
  // Empties the clipboard when it was cleared and nothing was written.
  ~WaylandPasteboard() override;
  WaylandPasteboard(const WaylandPasteboard&) = delete;
  WaylandPasteboard& operator=(const WaylandPasteboard&) = delete;

  std::vector<std::vector<std::string>> item_types() override;
  std::optional<std::string> data_for_type(std::size_t item, const std::string& type) override;
  std::uint64_t change_count() override;
  std::optional<std::string> plain_text() override;
  void clear_contents() override;
  void write_items(const std::vector<ports::PasteboardItem>& items) override;

 private:
  CompositorLink& link_;
  // The whole save shares one time limit, however many types the owner lists.
  std::optional<std::chrono::steady_clock::time_point> save_deadline_;
  // The restore sets the saved items in one step: an empty clipboard in
  // between makes GTK 3 applications take it back with their copy.
  bool clear_pending_ = false;
};

// Reads the selection's plain text within `limit`.
std::optional<std::string> selection_text(CompositorLink& link, Selection which,
                                          std::chrono::milliseconds limit);

}  // namespace tobrin::platform::wayland
