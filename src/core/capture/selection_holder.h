// Finding the accessible that really holds the selected text, starting from
// the focused ones: documents whose text is placeholders for embedded
// paragraphs, panels around the focused paragraph, frames around a page.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/ports/accessible_node.h"

namespace tobrin::capture {

// The character that stands for an embedded object in an accessible's text.
inline constexpr char32_t embedded_object_char = U'\uFFFC';
// Objects looked at while searching below the focused ones.
inline constexpr std::size_t holder_search_budget = 256;
// Embedded objects followed from one selection down to its holder, and
// from the block read down into the objects embedded in it.
inline constexpr int embedding_depth_limit = 8;

struct SelectionHolder {
  // Where the selection's text is read from: the innermost block (a
  // paragraph) around the selection, so that a word inside a link gets the
  // sentence of its paragraph; owned here or by the caller's list.
  ports::AccessibleNode* block = nullptr;
  // The block's selection without white space at its edges.
  ports::CharRange range;
  std::vector<std::unique_ptr<ports::AccessibleNode>> owned;
};

struct HolderSearch {
  std::optional<SelectionHolder> holder;
  bool password_field = false;
};

// The deepest focused object whose own text has a selection; one that is a
// single placeholder is followed into the embedded object while that has a
// selection of its own. Failing that, a bounded search of the focused
// objects' subtrees. A password field among the focused objects, or
// holding the selection, ends the search.
HolderSearch find_selection_holder(
    const std::vector<std::unique_ptr<ports::AccessibleNode>>& focused);

}  // namespace tobrin::capture
