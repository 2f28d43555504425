/*
 * Turns a selection in a block's own text into readable text with context. The text before, inside
 * and after the selection is expanded in that order into one buffer, out_. A placeholder sends
 * expand through embed and whole back into expand for the object's own text, so nesting becomes
 * recursion. Marks tie places in out_ to node offsets, and the result is cut between them at the
 * end. Nothing resets the buffer, marks or object budget, so each selection needs a fresh reader.
 */
#include "core/capture/block_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/capture/selection_context.h"
#include "core/capture/selection_holder.h"
#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

using ports::AccessibleNode;
using ports::CharRange;

// One element per scalar matters: expand moves the node offset by one for each. Missing text
// becomes empty, so a failed context read costs only the context.
std::u32string scalars_of(const std::optional<std::string>& text) {
  std::u32string out;
  if (!text) {
    return out;
  }
  const std::string_view bytes(*text);
  for (std::size_t i = 0; i < bytes.size();) {
    const text::Decoded decoded = text::decode_utf8_at(bytes, i);
    out.push_back(decoded.scalar);
    i += decoded.length;
  }
  return out;
}

std::string utf8_of(std::u32string_view scalars) {
  std::string out;
  for (const char32_t c : scalars) {
    text::append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::optional<BlockSelection> BlockReader::read(AccessibleNode& block, CharRange selection) {
  const std::optional<std::int64_t> count = block.character_count();
  if (count) {
    // The end is clamped first because it bounds the start. With 10 characters, 4..15 becomes
    // 4..10, while 12..15 becomes 10..10 and is rejected below.
    selection.end = std::clamp<std::int64_t>(selection.end, 0, *count);
    selection.start = std::clamp<std::int64_t>(selection.start, 0, selection.end);
  }
  if (selection.end <= selection.start) {
    return std::nullopt;
  }
  const std::optional<std::string> selected = block.text(selection);
  if (!selected) {
    return std::nullopt;
  }
  const auto window = static_cast<std::int64_t>(context_window);

  // Before the selection, back to the nearest neighbouring block: a
  // heading's words never run into its paragraph's first sentence.
  const std::int64_t before_from = std::max<std::int64_t>(0, selection.start - window);
  std::u32string before = scalars_of(block.text(CharRange{before_from, selection.start}));
  std::size_t cut = 0;
  // Scanning backwards finds the nearest block first. With a start of 700, before_from is 100; a
  // block at index 250 gives a cut of 251, so the context begins at offset 351.
  for (std::size_t i = before.size(); i > 0; --i) {
    if (before[i - 1] != embedded_object_char) {
      continue;
    }
    const std::int64_t offset = before_from + static_cast<std::int64_t>(i - 1);
    std::unique_ptr<AccessibleNode> object = object_at(block, offset, 0);
    if (object && object->is_block()) {
      cut = i;
      break;
    }
    // Kept, even when null, so that expand neither looks it up again nor spends budget on it
    // twice.
    found_.emplace(offset, std::move(object));
  }
  expand(block, before_from + static_cast<std::int64_t>(cut), before.substr(cut), {}, 0);

  expand(block, selection.start, scalars_of(selected), Edges{selection.start, selection.end}, 0);

  // After it, on to the next block.
  std::int64_t after_to = selection.end + window;
  if (count) {
    after_to = std::min(after_to, *count);
  }
  std::u32string after = scalars_of(block.text(CharRange{selection.end, after_to}));
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != embedded_object_char) {
      continue;
    }
    const std::int64_t offset = selection.end + static_cast<std::int64_t>(i);
    std::unique_ptr<AccessibleNode> object = object_at(block, offset, 0);
    if (object && object->is_block()) {
      after.resize(i);
      break;
    }
    found_.emplace(offset, std::move(object));
  }
  expand(block, selection.end, after, {}, 0);

  // An edge stays unmarked when the text read is shorter than the range asked for.
  if (!start_ || !end_ || end_->at < start_->at) {
    return std::nullopt;
  }
  const std::u32string_view all(out_);
  // The window is applied again because placeholders may have grown into long texts. Marks at 900
  // and 950 in 2000 characters give 300 to 1550.
  const std::size_t from = start_->at > context_window ? start_->at - context_window : 0;
  const std::size_t to = std::min(end_->at + context_window, all.size());
  return BlockSelection{utf8_of(all.substr(start_->at, end_->at - start_->at)),
                        utf8_of(all.substr(from, to - from)), start_->point, end_->point};
}

std::unique_ptr<AccessibleNode> BlockReader::object_at(AccessibleNode& node, std::int64_t offset,
                                                       int depth) {
  // found_ is keyed by offsets in the outer block, which mean nothing in a nested object.
  if (depth == 0) {
    if (auto it = found_.find(offset); it != found_.end()) {
      std::unique_ptr<AccessibleNode> object = std::move(it->second);
      found_.erase(it);
      return object;
    }
  }
  if (depth >= embedding_depth_limit || objects_left_ == 0) {
    return nullptr;
  }
  --objects_left_;
  return node.embedded_object_at(offset);
}

// The break after a block waits for the next character, so the text never ends in a needless one:
// "A" then "b" gives "A\nb".
void BlockReader::append(char32_t c) {
  if (line_break_due_) {
    line_break_due_ = false;
    if (c != U'\n' && !out_.empty() && out_.back() != U'\n') {
      out_.push_back(U'\n');
    }
  }
  out_.push_back(c);
}

void BlockReader::begin_block() {
  // Dropping the pending break leaves a single one between adjacent blocks.
  line_break_due_ = false;
  if (!out_.empty() && out_.back() != U'\n') {
    out_.push_back(U'\n');
  }
}

void BlockReader::expand(AccessibleNode& node, std::int64_t first, const std::u32string& text,
                         Edges edges, int depth) {
  std::int64_t offset = first;
  for (const char32_t c : text) {
    if (c == embedded_object_char) {
      embed(node, offset, edges, depth);
    } else {
      append(c);
      // Marked after append, which may first write a line break that must stay outside the
      // selection.
      if (edges.start == offset) {
        start_ = Mark{{&node, offset}, out_.size() - 1};
      }
      if (edges.end == offset + 1) {
        end_ = Mark{{&node, offset + 1}, out_.size()};
      }
    }
    ++offset;
  }
}

void BlockReader::embed(AccessibleNode& node, std::int64_t offset, Edges edges, int depth) {
  const bool at_start = edges.start == offset;
  const bool at_end = edges.end == offset + 1;
  std::unique_ptr<AccessibleNode> object = object_at(node, offset, depth);
  // An object that cannot be read, or must not be: its own text is lost,
  // nothing else.
  if (!object || object->is_password_field()) {
    if (at_start) {
      start_ = Mark{{&node, offset}, out_.size()};
    }
    if (at_end) {
      end_ = Mark{{&node, offset + 1}, out_.size()};
    }
    return;
  }
  const bool block = object->is_block();
  if (block) {
    begin_block();
  }
  // A selection beginning or ending in this object (a word of a link)
  // begins or ends where the object's own selection does; otherwise the
  // object is selected whole.
  Edges inner;
  if (at_start || at_end) {
    if (const auto own = object->text_selection(); own && own->end > own->start) {
      if (at_start) {
        inner.start = own->start;
      }
      if (at_end) {
        inner.end = own->end;
      }
    }
  }
  // Taken after begin_block, so the break before a block is not selected.
  const Mark before{{&node, offset}, out_.size()};
  whole(*object, inner, depth + 1);
  // Falls back to the whole object when it has no selection of its own, or when its text never
  // reached that edge.
  if (at_start && (!inner.start || !start_)) {
    start_ = before;
  }
  if (at_end && (!inner.end || !end_)) {
    end_ = Mark{{&node, offset + 1}, out_.size()};
  }
  if (block) {
    line_break_due_ = true;
  }
  // The marks hold raw pointers into this object, and the returned points carry them on, so it
  // must live as long as the reader.
  kept_.push_back(std::move(object));
}

void BlockReader::whole(AccessibleNode& node, Edges edges, int depth) {
  const std::optional<std::int64_t> count = node.character_count();
  // Appending nothing leaves the edges unmet, and embed then marks the placeholder itself.
  if (!count || *count <= 0) {
    return;
  }
  expand(node, 0, scalars_of(node.text(CharRange{0, *count})), edges, depth);
}

}  // namespace tobrin::capture
