#include "core/capture/selection_holder.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

using ports::AccessibleNode;
using ports::CharRange;

struct Trimmed {
  CharRange range;
  bool single_placeholder = false;
};

// The object's selection without white space at its edges; nullopt when it
// has none, or only white space.
std::optional<Trimmed> trimmed_selection(AccessibleNode& node) {
  const std::optional<CharRange> range = node.text_selection();
  if (!range || range->end <= range->start) {
    return std::nullopt;
  }
  const std::optional<std::string> text = node.text(*range);
  if (!text) {
    return std::nullopt;
  }
  std::optional<std::int64_t> first;
  std::int64_t last = 0;
  char32_t first_char = 0;
  std::int64_t offset = range->start;
  const std::string_view bytes(*text);
  for (std::size_t i = 0; i < bytes.size(); ++offset) {
    const text::Decoded decoded = text::decode_utf8_at(bytes, i);
    i += decoded.length;
    if (text::is_white_space(decoded.scalar)) {
      continue;
    }
    if (!first) {
      first = offset;
      first_char = decoded.scalar;
    }
    last = offset;
  }
  if (!first) {
    return std::nullopt;
  }
  return Trimmed{CharRange{*first, last + 1}, *first == last && first_char == embedded_object_char};
}

// The objects from `node` down to the deepest one holding its selection,
// outermost first.
struct Chain {
  std::vector<AccessibleNode*> nodes;
  std::vector<CharRange> ranges;
  std::vector<std::unique_ptr<AccessibleNode>> owned;
  bool password_field = false;
};

bool resolve(AccessibleNode& node, int depth, Chain& chain) {
  const std::optional<Trimmed> selection = trimmed_selection(node);
  if (!selection) {
    return false;
  }
  chain.nodes.push_back(&node);
  chain.ranges.push_back(selection->range);
  if (!selection->single_placeholder || depth >= embedding_depth_limit) {
    return true;
  }
  // One placeholder selected (a paragraph of a page, a link of a
  // paragraph): the selection goes on inside the embedded object when that
  // has one of its own.
  std::unique_ptr<AccessibleNode> child = node.embedded_object_at(selection->range.start);
  if (!child) {
    return true;
  }
  if (child->is_password_field()) {
    chain.password_field = true;
    return true;
  }
  AccessibleNode& inner = *child;
  const std::size_t kept = chain.nodes.size();
  chain.owned.push_back(std::move(child));
  if (!resolve(inner, depth + 1, chain)) {
    chain.owned.pop_back();
    chain.nodes.resize(kept);
    chain.ranges.resize(kept);
  }
  return true;
}

// Climbs from the chain's outermost object through the texts embedding it
// to the first block, which then heads the chain with its placeholder
// selected. Leaves the chain as it was when no block is found.
bool enclosing_block(Chain& chain) {
  std::vector<AccessibleNode*> nodes;
  std::vector<CharRange> ranges;
  std::vector<std::unique_ptr<AccessibleNode>> owned;
  AccessibleNode* node = chain.nodes.front();
  for (int depth = 0; depth < embedding_depth_limit; ++depth) {
    std::optional<ports::Embedding> embedding = node->embedding();
    if (!embedding || !embedding->parent) {
      return false;
    }
    node = embedding->parent.get();
    nodes.insert(nodes.begin(), node);
    ranges.insert(ranges.begin(), CharRange{embedding->offset, embedding->offset + 1});
    owned.push_back(std::move(embedding->parent));
    if (node->is_block()) {
      chain.nodes.insert(chain.nodes.begin(), nodes.begin(), nodes.end());
      chain.ranges.insert(chain.ranges.begin(), ranges.begin(), ranges.end());
      for (auto& each : owned) {
        chain.owned.push_back(std::move(each));
      }
      return true;
    }
  }
  return false;
}

HolderSearch holder_of(Chain chain, std::unique_ptr<AccessibleNode> searched) {
  if (chain.password_field || chain.nodes.back()->is_password_field()) {
    return HolderSearch{std::nullopt, true};
  }
  // The innermost block around the selection; where none says it is one,
  // the block whose text holds the outermost object (a link focused on its
  // own), else that object.
  std::optional<std::size_t> at;
  for (std::size_t i = chain.nodes.size(); i-- > 0;) {
    if (chain.nodes[i]->is_block()) {
      at = i;
      break;
    }
  }
  if (!at && enclosing_block(chain)) {
    at = 0;
  }
  SelectionHolder holder{chain.nodes[at.value_or(0)], chain.ranges[at.value_or(0)],
                         std::move(chain.owned)};
  if (searched) {
    holder.owned.push_back(std::move(searched));
  }
  return HolderSearch{std::move(holder), false};
}

}  // namespace

HolderSearch find_selection_holder(const std::vector<std::unique_ptr<AccessibleNode>>& focused) {
  for (const auto& node : focused) {
    if (node && node->is_password_field()) {
      return HolderSearch{std::nullopt, true};
    }
  }
  // The deepest focused object first: the paragraph inside the panel.
  for (auto it = focused.rbegin(); it != focused.rend(); ++it) {
    if (const auto& node = *it) {
      Chain chain;
      if (resolve(*node, 0, chain)) {
        return holder_of(std::move(chain), nullptr);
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
      Chain chain;
      if (resolve(*node, 0, chain)) {
        return holder_of(std::move(chain), std::move(node));
      }
      for (auto& child : node->children()) {
        queue.push_back(std::move(child));
      }
    }
  }
  return {};
}

}  // namespace tobrin::capture
