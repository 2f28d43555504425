// A block's text as the page shows it: each embedded-object placeholder
// read as the text of the object it stands for (a link's words, a
// paragraph of a page), blocks on lines of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/accessible_node.h"

namespace tobrin::capture {

// Embedded objects read in for one selection and the text around it.
inline constexpr std::size_t embedded_objects_per_reading = 48;

// A place in an object's own text.
struct TextPoint {
  ports::AccessibleNode* node = nullptr;
  std::int64_t offset = 0;

  bool operator==(const TextPoint&) const = default;
};

struct BlockSelection {
  std::string text;  // the selected part, placeholders read in
  // Up to `context_window` characters on each side of it, no further than
  // the neighbouring blocks.
  std::string context;
  // The first selected character and the one after the last, in the
  // deepest objects holding them.
  TextPoint start;
  TextPoint end;
};

// Reads a selection of `block`'s own text. Where the selection begins or
// ends on a placeholder whose object has a selection of its own (a word
// inside a link), it begins or ends there. An object that cannot be read
// loses its own text and nothing else. Objects it reads in stay alive as
// long as the reader.
class BlockReader {
 public:
  std::optional<BlockSelection> read(ports::AccessibleNode& block, ports::CharRange selection);

 private:
  struct Edges {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
  };
  // A place in the text read so far.
  struct Mark {
    TextPoint point;
    std::size_t at = 0;
  };

  std::unique_ptr<ports::AccessibleNode> object_at(ports::AccessibleNode& node, std::int64_t offset,
                                                   int depth);
  void append(char32_t c);
  void begin_block();
  // Appends `text`, the node's own text from `first` on.
  void expand(ports::AccessibleNode& node, std::int64_t first, const std::u32string& text,
              Edges edges, int depth);
  void embed(ports::AccessibleNode& node, std::int64_t offset, Edges edges, int depth);
  void whole(ports::AccessibleNode& node, Edges edges, int depth);

  std::u32string out_;
  bool line_break_due_ = false;
  std::optional<Mark> start_;
  std::optional<Mark> end_;
  std::size_t objects_left_ = embedded_objects_per_reading;
  // Objects of the block found while finding where its context ends.
  std::map<std::int64_t, std::unique_ptr<ports::AccessibleNode>> found_;
  std::vector<std::unique_ptr<ports::AccessibleNode>> kept_;
};

}  // namespace tobrin::capture
