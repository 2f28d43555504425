// An accessible object of another application as the selection search sees
// it: its role, its text with a selection, the objects embedded in its text
// and its children. Every call can fail on its own.
//
// Browsers write each embedded object (a link, a paragraph of a page) into
// its parent's text as one U+FFFC placeholder.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"

namespace tobrin::ports {

// Offsets into an accessible's text, counted in characters (Unicode scalar
// values), end excluded.
struct CharRange {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const CharRange&) const = default;
};

class AccessibleNode;

// Where an object stands in the text of the object holding it.
struct Embedding {
  std::unique_ptr<AccessibleNode> parent;
  std::int64_t offset = 0;  // of its placeholder in the parent's text
};

class AccessibleNode {
 public:
  virtual ~AccessibleNode() = default;
  // A field that protects what is typed into it; a failed read counts as
  // false.
  virtual bool is_password_field() = 0;
  // Laid out on lines of its own (a paragraph, heading, list item, table
  // cell, a whole document) rather than inside a line of its parent's text
  // (a link, emphasis); a failed read counts as inside a line.
  virtual bool is_block() = 0;
  // The first selection of its text; nullopt without a text interface or
  // without a selection.
  virtual std::optional<CharRange> text_selection() = 0;
  virtual std::optional<std::int64_t> character_count() = 0;
  virtual std::optional<std::string> text(CharRange range) = 0;
  // Screen coordinates in device pixels, as reported, before any filtering.
  virtual std::optional<geometry::PixelRect> range_extents(CharRange range) = 0;
  virtual std::optional<geometry::PixelRect> character_extents(std::int64_t offset) = 0;
  // The object standing behind the placeholder character at `offset`.
  virtual std::unique_ptr<AccessibleNode> embedded_object_at(std::int64_t offset) = 0;
  virtual std::vector<std::unique_ptr<AccessibleNode>> children() = 0;
  // The object whose text holds this one as a placeholder (a link's
  // paragraph); nullopt where no text holds it.
  virtual std::optional<Embedding> embedding() = 0;
};

class AccessibilityDesktop {
 public:
  virtual ~AccessibilityDesktop() = default;
  // The limit of every accessibility call made after this one.
  virtual void set_messaging_timeout(std::chrono::milliseconds timeout) = 0;
  // The focused objects of the active application, outermost first (a
  // focused document panel before the focused paragraph inside it).
  virtual std::vector<std::unique_ptr<AccessibleNode>> focused_nodes() = 0;
  // True when the application of the last focused_nodes() had not been
  // asked before: it may still be building what it shows.
  virtual bool first_contact() = 0;
};

}  // namespace tobrin::ports
