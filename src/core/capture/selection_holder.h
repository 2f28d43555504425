// Finding the accessible that really holds the selected text, starting from
// the focused ones: documents whose text is placeholders for embedded
// paragraphs, panels around the focused paragraph, frames around a page.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/accessible_node.h"

namespace tobrin::capture {

// The character that stands for an embedded object in an accessible's text.
inline constexpr char32_t embedded_object_char = U'\uFFFC';
// Objects looked at while searching below the focused ones.
inline constexpr std::size_t holder_search_budget = 256;
// Embedded objects followed from one selection down to its holder.
inline constexpr int embedding_depth_limit = 8;

struct SelectionHolder {
  ports::AccessibleNode* node = nullptr;  // owned here or by the caller's list
  std::unique_ptr<ports::AccessibleNode> owned;
  ports::CharRange range;
  std::string text;  // the selected text, placeholders removed
};

struct HolderSearch {
  std::optional<SelectionHolder> holder;
  bool password_field = false;
};

// The deepest focused object whose own text has a real selection (one made
// only of placeholders is followed into the embedded objects); failing that,
// a bounded search of the focused objects' subtrees. A password field among
// the focused objects, or holding the selection, ends the search.
HolderSearch find_selection_holder(
    const std::vector<std::unique_ptr<ports::AccessibleNode>>& focused);

// `text` without embedded-object placeholders.
std::string without_placeholders(const std::string& text);

}  // namespace tobrin::capture
