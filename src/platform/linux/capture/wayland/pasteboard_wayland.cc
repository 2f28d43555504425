#include "platform/linux/capture/wayland/pasteboard_wayland.h"

#include <algorithm>
#include <array>
#include <cctype>

using namespace std::string_view_literals;

namespace tobrin::platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds save_limit{1000};
// GTK 3 applications take 50-450 ms to answer the read of their copy on an
// idle machine.
constexpr std::chrono::milliseconds read_limit{1000};
// Larger clipboards are not saved (nor put back): an image of a whole screen
// is far below this.
constexpr std::size_t max_type_bytes = std::size_t{64} << 20;

// Lower case without spaces: "text/plain; charset=UTF-8" is "text/plain;charset=utf-8".
std::string canonical(std::string_view type) {
  std::string out;
  for (const char c : type) {
    if (c != ' ') {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

}  // namespace

bool savable_type(std::string_view type) {
  constexpr std::array protocol_targets = {"TARGETS"sv, "MULTIPLE"sv,        "TIMESTAMP"sv,
                                           "DELETE"sv,  "SAVE_TARGETS"sv,    "INSERT_PROPERTY"sv,
                                           "INCR"sv,    "INSERT_SELECTION"sv};
  return !type.empty() && std::find(protocol_targets.begin(), protocol_targets.end(), type) ==
                              protocol_targets.end();
}

std::optional<std::string> plain_text_type(const std::vector<std::string>& types) {
  // Plain "text/plain" is UTF-8 in practice on Wayland; the X11 names come
  // from XWayland owners.
  constexpr std::array preferred = {"text/plain;charset=utf-8"sv, "utf8_string"sv, "text/plain"sv};
  for (const std::string_view wanted : preferred) {
    for (const std::string& type : types) {
      if (canonical(type) == wanted) {
        return type;
      }
    }
  }
  return std::nullopt;
}

std::vector<std::vector<std::string>> WaylandPasteboard::item_types() {
  const std::optional<std::vector<std::string>> offered = link_.offered_types(Selection::clipboard);
  if (!offered) {
    return {};
  }
  std::vector<std::string> types;
  for (const std::string& type : *offered) {
    if (savable_type(type) && std::find(types.begin(), types.end(), type) == types.end()) {
      types.push_back(type);
    }
  }
  return {types};
}

std::optional<std::string> WaylandPasteboard::data_for_type(std::size_t item,
                                                            const std::string& type) {
  if (item != 0) {
    return std::nullopt;
  }
  if (!save_deadline_) {
    save_deadline_ = Clock::now() + save_limit;
  }
  return link_.receive(Selection::clipboard, type, *save_deadline_, max_type_bytes);
}

std::uint64_t WaylandPasteboard::change_count() {
  return link_.clipboard_changes();
}

std::optional<std::string> WaylandPasteboard::plain_text() {
  return selection_text(link_, Selection::clipboard, read_limit);
}

WaylandPasteboard::~WaylandPasteboard() {
  if (clear_pending_) {
    link_.set_clipboard({});
  }
}

void WaylandPasteboard::clear_contents() {
  clear_pending_ = true;
}

void WaylandPasteboard::write_items(const std::vector<ports::PasteboardItem>& items) {
  // A Wayland selection is one item; only the first was ever saved.
  if (!items.empty()) {
    link_.set_clipboard(items.front());
    clear_pending_ = false;
  }
}

std::optional<std::string> selection_text(CompositorLink& link, Selection which,
                                          std::chrono::milliseconds limit) {
  const std::optional<std::vector<std::string>> types = link.offered_types(which);
  const std::optional<std::string> type = types ? plain_text_type(*types) : std::nullopt;
  if (!type) {
    return std::nullopt;
  }
  return link.receive(which, *type, Clock::now() + limit, max_type_bytes);
}

}  // namespace tobrin::platform::wayland
