#include "core/capture/selection_holder.h"

#include <deque>
#include <string_view>
#include <utility>

#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

using ports::AccessibleNode;
using ports::CharRange;

// Placeholders followed inside one selection: a selection over many
// paragraphs is read from the first one that holds part of it.
constexpr int embedded_objects_per_selection = 16;

std::optional<SelectionHolder> resolve(AccessibleNode& node, int depth) {
  const std::optional<CharRange> range = node.text_selection();
  if (!range || range->end <= range->start) {
    return std::nullopt;
  }
  const std::optional<std::string> text = node.text(*range);
  if (!text) {
    return std::nullopt;
  }
  std::string real = without_placeholders(*text);
  if (text::normalize_captured_text(real)) {
    return SelectionHolder{&node, nullptr, *range, std::move(real)};
  }
  if (depth >= embedding_depth_limit) {
    return std::nullopt;
  }
  // Only placeholders (and white space): the selection lives in the
  // embedded objects.
  const std::string_view bytes(*text);
  std::int64_t offset = range->start;
  int followed = 0;
  for (std::size_t i = 0; i < bytes.size() && followed < embedded_objects_per_selection; ++offset) {
    const text::Decoded decoded = text::decode_utf8_at(bytes, i);
    i += decoded.length;
    if (decoded.scalar != embedded_object_char) {
      continue;
    }
    ++followed;
    std::unique_ptr<AccessibleNode> child = node.embedded_object_at(offset);
    if (!child) {
      continue;
    }
    if (std::optional<SelectionHolder> found = resolve(*child, depth + 1)) {
      if (!found->owned) {
        found->owned = std::move(child);
      }
      return found;
    }
  }
  return std::nullopt;
}

HolderSearch checked(SelectionHolder holder) {
  if (holder.node->is_password_field()) {
    return HolderSearch{std::nullopt, true};
  }
  return HolderSearch{std::move(holder), false};
}

}  // namespace

std::string without_placeholders(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const std::string_view bytes(text);
  for (std::size_t i = 0; i < bytes.size();) {
    const text::Decoded decoded = text::decode_utf8_at(bytes, i);
    if (decoded.scalar != embedded_object_char) {
      out.append(bytes.substr(i, decoded.length));
    }
    i += decoded.length;
  }
  return out;
}

HolderSearch find_selection_holder(const std::vector<std::unique_ptr<AccessibleNode>>& focused) {
  for (const auto& node : focused) {
    if (node && node->is_password_field()) {
      return HolderSearch{std::nullopt, true};
    }
  }
  // The deepest focused object first: the paragraph inside the panel.
  for (auto it = focused.rbegin(); it != focused.rend(); ++it) {
    if (const auto& node = *it) {
      if (std::optional<SelectionHolder> found = resolve(*node, 0)) {
        return checked(std::move(*found));
      }
    }
  }
  // No focused object holds a selection itself: look below them, nearest
  // first, within a budget so a huge tree stays cheap.
  std::size_t budget = holder_search_budget;
  for (auto it = focused.rbegin(); it != focused.rend() && budget > 0; ++it) {
    if (!*it) {
      continue;
    }
    std::deque<std::unique_ptr<AccessibleNode>> queue;
    for (auto& child : (*it)->children()) {
      queue.push_back(std::move(child));
    }
    while (!queue.empty() && budget > 0) {
      std::unique_ptr<AccessibleNode> node = std::move(queue.front());
      queue.pop_front();
      --budget;
      if (!node) {
        continue;
      }
      if (std::optional<SelectionHolder> found = resolve(*node, 0)) {
        if (!found->owned) {
          found->owned = std::move(node);
        }
        return checked(std::move(*found));
      }
      for (auto& child : node->children()) {
        queue.push_back(std::move(child));
      }
    }
  }
  return {};
}

}  // namespace tobrin::capture
