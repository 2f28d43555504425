#include "core/capture/accessibility_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/capture/selection_holder.h"
#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

using ports::AccessibleNode;
using ports::CharRange;

// One accessible of a fake application.
struct Spec {
  std::string name;
  bool password = false;
  std::optional<std::u32string> text{};  // set: the object has a text interface
  std::optional<CharRange> selection{};
  std::optional<geometry::PixelRect> extents{};
  std::vector<std::pair<std::int64_t, geometry::PixelRect>>
      characters{};  // extents of single characters
  bool count_fails = false;
  std::vector<std::pair<std::int64_t, Spec>> embedded{};
  std::vector<Spec> children{};
};

// What the reading asked of the application.
struct Log {
  std::vector<std::string> selections_asked;  // names
  std::vector<CharRange> texts_read;
  std::vector<CharRange> extents_asked;
};

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    text::append_utf8(out, c);
  }
  return out;
}

class FakeNode final : public AccessibleNode {
 public:
  FakeNode(const Spec& spec, Log& log) : spec_(spec), log_(log) {}
  bool is_password_field() override { return spec_.password; }
  std::optional<CharRange> text_selection() override {
    log_.selections_asked.push_back(spec_.name);
    return spec_.text ? spec_.selection : std::nullopt;
  }
  std::optional<std::int64_t> character_count() override {
    if (!spec_.text || spec_.count_fails) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(spec_.text->size());
  }
  // Clamps like GTK does, so a request beyond the end still answers.
  std::optional<std::string> text(CharRange range) override {
    log_.texts_read.push_back(range);
    if (!spec_.text) {
      return std::nullopt;
    }
    const auto size = static_cast<std::int64_t>(spec_.text->size());
    const std::int64_t start = std::clamp<std::int64_t>(range.start, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(range.end, start, size);
    return utf8(std::u32string_view(*spec_.text).substr(start, end - start));
  }
  std::optional<geometry::PixelRect> range_extents(CharRange range) override {
    log_.extents_asked.push_back(range);
    return spec_.extents;
  }
  std::optional<geometry::PixelRect> character_extents(std::int64_t offset) override {
    for (const auto& [at, rect] : spec_.characters) {
      if (at == offset) {
        return rect;
      }
    }
    return std::nullopt;
  }
  std::unique_ptr<AccessibleNode> embedded_object_at(std::int64_t offset) override {
    for (const auto& [at, spec] : spec_.embedded) {
      if (at == offset) {
        return std::make_unique<FakeNode>(spec, log_);
      }
    }
    return nullptr;
  }
  std::vector<std::unique_ptr<AccessibleNode>> children() override {
    std::vector<std::unique_ptr<AccessibleNode>> nodes;
    for (const Spec& child : spec_.children) {
      nodes.push_back(std::make_unique<FakeNode>(child, log_));
    }
    return nodes;
  }

 private:
  const Spec& spec_;
  Log& log_;
};

class FakeDesktop final : public ports::AccessibilityDesktop {
 public:
  explicit FakeDesktop(std::vector<Spec> focused) : focused_(std::move(focused)) {}
  void set_messaging_timeout(std::chrono::milliseconds timeout) override { timeout_set = timeout; }
  std::vector<std::unique_ptr<AccessibleNode>> focused_nodes() override {
    EXPECT_EQ(timeout_set, accessibility_timeout);  // set before the first call
    std::vector<std::unique_ptr<AccessibleNode>> nodes;
    for (const Spec& spec : focused_) {
      nodes.push_back(std::make_unique<FakeNode>(spec, log));
    }
    return nodes;
  }
  std::optional<std::chrono::milliseconds> timeout_set;
  Log log;

 private:
  std::vector<Spec> focused_;
};

const geometry::PixelRect rect{10, 20, 30, 18};
const std::u32string sentence =
    U"The ephemeral glow of the evening faded before we reached the hill.";
const CharRange word{4, 13};  // "ephemeral"

Spec paragraph(std::string name, std::optional<CharRange> selection) {
  return Spec{.name = std::move(name), .text = sentence, .selection = selection, .extents = rect};
}

struct Case {
  const char* name;
  std::vector<Spec> focused;  // outermost first
  std::optional<std::string> text;
  std::optional<std::string> context;
  std::optional<geometry::PixelRect> bounds;
  bool password = false;
};

// Where applications keep the selection, and what counts as none.
TEST(AccessibilityReading, FindsTheObjectHoldingTheSelection) {
  const std::string whole = utf8(sentence);
  const std::vector<Case> cases = {
      {"nothing focused", {}, std::nullopt, std::nullopt, std::nullopt},
      {"plain text view", {paragraph("view", word)}, "ephemeral", whole, rect},
      {"document of placeholders (a browser page): the embedded paragraph holds it",
       {Spec{.name = "document",
             .text = U"\uFFFC\uFFFC\uFFFC",
             .selection = CharRange{1, 2},
             .embedded = {{0, paragraph("first", std::nullopt)},
                          {1, paragraph("second", word)},
                          {2, paragraph("third", std::nullopt)}}}},
       "ephemeral",
       whole,
       rect},
      {"placeholders nested two deep (a section inside the page)",
       {Spec{.name = "document",
             .text = U"\uFFFC",
             .selection = CharRange{0, 1},
             .embedded = {{0, Spec{.name = "section",
                                   .text = U" \uFFFC ",
                                   .selection = CharRange{0, 3},
                                   .embedded = {{1, paragraph("inner", word)}}}}}}},
       "ephemeral",
       whole,
       rect},
      {"a selection of placeholders only, no embedded object holding text",
       {Spec{.name = "document",
             .text = U"\uFFFC\uFFFC",
             .selection = CharRange{0, 2},
             .embedded = {{0, paragraph("first", std::nullopt)}}}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"text around a placeholder keeps only the text",
       {Spec{.name = "view", .text = U"a \uFFFCword\uFFFC b", .selection = CharRange{2, 8}}},
       "word",
       "a word b",
       std::nullopt},
      {"panel focused with its paragraph (a word processor): the deepest one",
       {Spec{.name = "panel", .text = U"panel text", .selection = std::nullopt},
        paragraph("paragraph", word)},
       "ephemeral",
       whole,
       rect},
      {"only the panel focused: the paragraph below it",
       {Spec{.name = "panel",
             .children = {paragraph("heading", std::nullopt), paragraph("paragraph", word)}}},
       "ephemeral",
       whole,
       rect},
      {"document frame focused, the page deeper below (a PDF viewer)",
       {Spec{.name = "frame",
             .text = U"",
             .children = {Spec{.name = "scroll",
                               .children = {Spec{.name = "toolbar"},
                                            Spec{.name = "pages",
                                                 .children = {paragraph("page 1", std::nullopt),
                                                              paragraph("page 2", word)}}}}}}},
       "ephemeral",
       whole,
       rect},
      {"a focused object without a selection and nothing below",
       {Spec{.name = "view", .text = sentence, .children = {paragraph("label", std::nullopt)}}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"white space only is no selection",
       {Spec{.name = "view", .text = U"a \n\t b", .selection = CharRange{1, 5}}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"password field focused",
       {Spec{.name = "form"}, Spec{.name = "password",
                                   .password = true,
                                   .text = U"hunter2",
                                   .selection = CharRange{0, 7}}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       true},
      {"password field holding the selection below the focused form",
       {Spec{.name = "form",
             .children = {Spec{.name = "password",
                               .password = true,
                               .text = U"hunter2",
                               .selection = CharRange{0, 7}}}}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       true},
      {"password field behind a placeholder",
       {Spec{.name = "document",
             .text = U"\uFFFC",
             .selection = CharRange{0, 1},
             .embedded = {{0, Spec{.name = "password",
                                   .password = true,
                                   .text = U"hunter2",
                                   .selection = CharRange{0, 7}}}}}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop(c.focused);
    const ports::AccessibilityReading reading = read_selection(desktop);
    EXPECT_EQ(reading.password_field, c.password);
    ASSERT_EQ(reading.selection.has_value(), c.text.has_value());
    if (!reading.selection) {
      continue;
    }
    EXPECT_EQ(reading.selection->text, *c.text);
    EXPECT_EQ(reading.selection->context, c.context);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
  }
}

TEST(AccessibilityReading, PasswordFieldTextIsNeverRead) {
  FakeDesktop desktop({Spec{.name = "document", .text = U"doc", .selection = CharRange{0, 3}},
                       Spec{.name = "password",
                            .password = true,
                            .text = U"hunter2",
                            .selection = CharRange{0, 7}}});
  EXPECT_TRUE(read_selection(desktop).password_field);
  EXPECT_TRUE(desktop.log.texts_read.empty());
  EXPECT_TRUE(desktop.log.selections_asked.empty());
}

// The context window and the bounds, read by offsets from the holder.
TEST(AccessibilityReading, ContextWindowAndBounds) {
  std::u32string long_text;
  for (int i = 0; i < 3000; ++i) {
    long_text += static_cast<char32_t>(i % 7 == 0 ? U'\U0001F600' : U'a' + (i % 26));
  }
  const auto chars = [&long_text](std::int64_t from, std::int64_t to) {
    return utf8(std::u32string_view(long_text).substr(from, to - from));
  };
  struct WindowCase {
    const char* name;
    CharRange selection;
    bool count_fails;
    std::optional<geometry::PixelRect> extents;
    std::string context;
    CharRange extents_range;
    std::optional<geometry::PixelRect> bounds;
  };
  const std::vector<WindowCase> cases = {
      {"in the middle: 600 characters each side",
       {1500, 1510},
       false,
       rect,
       chars(900, 2110),
       {1500, 1510},
       rect},
      {"near the start: from the beginning",
       {100, 104},
       false,
       rect,
       chars(0, 704),
       {100, 104},
       rect},
      {"near the end: to the end",
       {2990, 2995},
       false,
       rect,
       chars(2390, 3000),
       {2990, 2995},
       rect},
      {"stale range beyond the end: clamped, the last 600",
       {2998, 3400},
       false,
       rect,
       chars(2398, 3000),
       {2998, 3000},
       rect},
      {"no character count: the window is still asked for",
       {1500, 1510},
       true,
       rect,
       chars(900, 2110),
       {1500, 1510},
       rect},
      {"zero extents dropped",
       {1500, 1510},
       false,
       geometry::PixelRect{5, 5, 0, 0},
       chars(900, 2110),
       {1500, 1510},
       std::nullopt},
      {"zero width kept",
       {1500, 1510},
       false,
       geometry::PixelRect{5, 5, 0, 18},
       chars(900, 2110),
       {1500, 1510},
       geometry::PixelRect{5, 5, 0, 18}},
      {"negative size dropped",
       {1500, 1510},
       false,
       geometry::PixelRect{5, 5, -1, -3},
       chars(900, 2110),
       {1500, 1510},
       std::nullopt},
      {"no extents",
       {1500, 1510},
       false,
       std::nullopt,
       chars(900, 2110),
       {1500, 1510},
       std::nullopt},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop({Spec{.name = "view",
                              .text = long_text,
                              .selection = c.selection,
                              .extents = c.extents,
                              .count_fails = c.count_fails}});
    const ports::AccessibilityReading reading = read_selection(desktop);
    ASSERT_TRUE(reading.selection);
    EXPECT_EQ(reading.selection->context, c.context);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
    EXPECT_EQ(desktop.log.extents_asked, std::vector<CharRange>{c.extents_range});
    // Only the selection and the window around it are read, never the
    // whole text.
    for (const CharRange& read : desktop.log.texts_read) {
      EXPECT_LE(read.end - read.start, c.selection.end - c.selection.start + 1200);
    }
  }
}

// Where the range's extents are missing (Firefox reports zeros in screen
// coordinates), the box around its first and last characters.
TEST(AccessibilityReading, BoundsFromTheCharactersWhenTheRangeHasNone) {
  const geometry::PixelRect first{100, 200, 9, 19};
  const geometry::PixelRect last{160, 200, 8, 19};
  const geometry::PixelRect next_line{20, 221, 8, 19};
  struct BoundsCase {
    const char* name;
    std::optional<geometry::PixelRect> range;
    std::vector<std::pair<std::int64_t, geometry::PixelRect>> characters;
    std::optional<geometry::PixelRect> bounds;
  };
  const std::vector<BoundsCase> cases = {
      {"range known", rect, {{4, first}, {12, last}}, rect},
      {"range of zeros: first to last character",
       geometry::PixelRect{0, 0, 0, 0},
       {{4, first}, {12, last}},
       geometry::PixelRect{100, 200, 68, 19}},
      {"no range: first to last character",
       std::nullopt,
       {{4, first}, {12, last}},
       geometry::PixelRect{100, 200, 68, 19}},
      {"last character on the next line",
       std::nullopt,
       {{4, first}, {12, next_line}},
       geometry::PixelRect{20, 200, 89, 40}},
      {"only the first character known", std::nullopt, {{4, first}}, first},
      {"nothing known",
       geometry::PixelRect{0, 0, 0, 0},
       {{4, geometry::PixelRect{0, 0, 0, 0}}},
       std::nullopt},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop({Spec{.name = "paragraph",
                              .text = sentence,
                              .selection = word,
                              .extents = c.range,
                              .characters = c.characters}});
    const auto reading = read_selection(desktop);
    ASSERT_TRUE(reading.selection);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
  }
}

TEST(AccessibilityReading, LongSelectionIsCutToAThousandCharacters) {
  FakeDesktop desktop(
      {Spec{.name = "view", .text = std::u32string(1500, U'w'), .selection = CharRange{0, 1500}}});
  const auto reading = read_selection(desktop);
  ASSERT_TRUE(reading.selection);
  EXPECT_EQ(reading.selection->text, std::string(1000, 'w'));
}

TEST(AccessibilityReading, SearchBelowTheFocusIsBounded) {
  // A focused list of many objects, none selected, with a selection far
  // beyond the budget: the search gives up instead of walking it all.
  Spec list{.name = "list"};
  for (std::size_t i = 0; i < holder_search_budget + 50; ++i) {
    list.children.push_back(Spec{.name = "item", .text = U"item"});
  }
  list.children.push_back(paragraph("far", word));
  FakeDesktop desktop({list});
  EXPECT_FALSE(read_selection(desktop).selection);
  EXPECT_LE(desktop.log.selections_asked.size(), holder_search_budget + 1);
}

}  // namespace
}  // namespace tobrin::capture
