/*
 * Runs read_selection() over made-up trees of accessible objects and checks the text, context and
 * bounds it reports. A test describes the objects as nested Spec values; FakeDesktop hands them
 * out as FakeNode views, one stage for each reading, and FakeClock lets the pauses between
 * readings pass at once. The nodes write what they are asked into the desktop's Log, which lets
 * tests check the cost of a reading and what it left alone, as well as its result. Specs are plain
 * values that own their subtrees, so a test finishes changing a tree before it copies it into a
 * case or a desktop.
 */
#include "core/capture/accessibility_reading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/capture/block_text.h"
#include "core/capture/selection_holder.h"
#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

using ports::AccessibleNode;
using ports::CharRange;

// One accessible of a fake application.
struct Spec {
  // Read by the code only for the log of selections asked; elsewhere it just labels the object for
  // the reader.
  std::string name;
  bool password = false;
  std::optional<std::u32string> text{};  // set: the object has a text interface
  // Reported only when `text` is set as well; an object without a text interface answers that it
  // has no selection.
  std::optional<CharRange> selection{};
  // The answer to a request for the box of a range, whatever the range. Tests that care about the
  // range look at Log::extents_asked.
  std::optional<geometry::PixelRect> extents{};
  std::vector<std::pair<std::int64_t, geometry::PixelRect>>
      characters{};  // extents of single characters
  // The character count is refused although the text itself can still be read.
  bool count_fails = false;
  // Pairs of a placeholder's offset in `text` and the object it stands for. A placeholder without
  // a pair acts as an object that cannot be read.
  std::vector<std::pair<std::int64_t, Spec>> embedded{};
  std::vector<Spec> children{};
  bool block = false;  // a paragraph, heading, list item, cell, document
  // The object whose text holds this one, and the placeholder's offset.
  std::shared_ptr<const Spec> parent{};
  // Has a meaning only when `parent` is set.
  std::int64_t offset_in_parent = 0;
};

// What the reading asked of the application.
struct Log {
  std::vector<std::string> selections_asked;  // names
  // Ranges as they were requested, before the fake clamps them, so a request that is too wide
  // shows even when the text is short.
  std::vector<CharRange> texts_read;
  std::vector<CharRange> extents_asked;
  // Counts requests, including those that found no object.
  int objects_asked = 0;  // embedded objects
};

// The fakes keep their text as UTF-32 so that an offset is an index and a placeholder takes one
// place; the interface answers in UTF-8.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    text::append_utf8(out, c);
  }
  return out;
}

// A view that owns nothing: the spec and the log must outlive it. Both live in the FakeDesktop
// that made the node, and nodes reached from this one refer into the same tree.
class FakeNode final : public AccessibleNode {
 public:
  FakeNode(const Spec& spec, Log& log) : spec_(spec), log_(log) {}
  bool is_password_field() override { return spec_.password; }
  bool is_block() override { return spec_.block; }
  std::optional<CharRange> text_selection() override {
    // Logged before the answer is worked out, so that even a question without a result leaves a
    // trace.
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
    // With 3000 characters, a request for 2998 to 3400 becomes 2998 to 3000 and gives two
    // characters. The end is clamped from the start upwards, so a reversed range gives an empty
    // text and not a negative length.
    const std::int64_t start = std::clamp<std::int64_t>(range.start, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(range.end, start, size);
    return utf8(std::u32string_view(*spec_.text).substr(start, end - start));
  }
  std::optional<geometry::PixelRect> range_extents(CharRange range) override {
    log_.extents_asked.push_back(range);
    return spec_.extents;
  }
  std::optional<geometry::PixelRect> character_extents(std::int64_t offset) override {
    // An offset that is not listed has no box at all, which is a different answer from a listed
    // box of zeros.
    for (const auto& [at, rect] : spec_.characters) {
      if (at == offset) {
        return rect;
      }
    }
    return std::nullopt;
  }
  std::unique_ptr<AccessibleNode> embedded_object_at(std::int64_t offset) override {
    ++log_.objects_asked;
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
  std::optional<ports::Embedding> embedding() override {
    if (!spec_.parent) {
      return std::nullopt;
    }
    // The parent node refers to the spec that the shared pointer keeps alive, so it stays valid as
    // long as this node's own spec does.
    return ports::Embedding{std::make_unique<FakeNode>(*spec_.parent, log_),
                            spec_.offset_in_parent};
  }

 private:
  const Spec& spec_;
  Log& log_;
};

class FakeDesktop final : public ports::AccessibilityDesktop {
 public:
  // Makes a single stage that every reading finds again. An empty list of focused objects is still
  // one stage, with nothing in it.
  explicit FakeDesktop(std::vector<Spec> focused) : stages_{std::move(focused)} {}
  // What each reading finds in turn, the last one from then on.
  FakeDesktop(std::vector<std::vector<Spec>> stages, bool first_contact)
      : stages_(std::move(stages)), first_contact_(first_contact) {}
  void set_messaging_timeout(std::chrono::milliseconds timeout) override { timeout_set = timeout; }
  std::vector<std::unique_ptr<AccessibleNode>> focused_nodes() override {
    EXPECT_EQ(timeout_set, accessibility_timeout);  // set before the first call
    // With two stages the readings find stage 0, then 1, then 1 again for as long as they go on.
    // There must be at least one stage.
    const std::vector<Spec>& focused = stages_.at(std::min(readings, stages_.size() - 1));
    ++readings;
    std::vector<std::unique_ptr<AccessibleNode>> nodes;
    for (const Spec& spec : focused) {
      // The nodes refer into stages_, which does not change after construction, so nodes from an
      // earlier reading stay valid too.
      nodes.push_back(std::make_unique<FakeNode>(spec, log));
    }
    return nodes;
  }
  // True only between the first reading and the second, since focused_nodes() has already raised
  // the count. The caller has to ask after its first reading and remember the answer; a case below
  // needs four readings on first contact and would stop short otherwise.
  bool first_contact() override { return first_contact_ && readings == 1; }
  // Empty until the reading sets it, so a reading that forgets the timeout fails the check in
  // focused_nodes().
  std::optional<std::chrono::milliseconds> timeout_set;
  Log log;
  std::size_t readings = 0;

 private:
  std::vector<std::vector<Spec>> stages_;
  bool first_contact_ = false;
};

// Sleeping moves the clock forward and returns at once. A loop that waits until a time limit
// therefore ends after the same number of pauses as with a real clock, and `slept` holds their
// sum.
class FakeClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep_for(std::chrono::milliseconds duration) override {
    now_ += duration;
    slept += duration;
  }
  std::chrono::milliseconds slept{0};

 private:
  std::chrono::steady_clock::time_point now_{};
};

// A reading whose pauses take no time.
ports::AccessibilityReading read_now(FakeDesktop& desktop) {
  FakeClock clock;
  return read_selection(desktop, clock);
}

const geometry::PixelRect rect{10, 20, 30, 18};
const std::u32string sentence =
    U"The ephemeral glow of the evening faded before we reached the hill.";
// "The " takes offsets 0 to 3 and the nine letters take 4 to 12; the end is one past the last.
const CharRange word{4, 13};  // "ephemeral"

// A block with the sentence as its text. Without a selection it still answers as a text object,
// which is how the neighbours of the selected paragraph are made.
Spec paragraph(std::string name, std::optional<CharRange> selection) {
  return Spec{.name = std::move(name),
              .text = sentence,
              .selection = selection,
              .extents = rect,
              .block = true};
}

struct Case {
  const char* name;
  std::vector<Spec> focused;  // outermost first
  // No value means that the reading must find no selection; context and bounds are then not
  // compared.
  std::optional<std::string> text;
  std::optional<std::string> context;
  std::optional<geometry::PixelRect> bounds;
  bool password = false;
};

// Where applications keep the selection, and what counts as none.
TEST(AccessibilityReading, FindsTheObjectHoldingTheSelection) {
  // The sentence has 67 characters, well inside the context window on both sides of the word, so
  // the expected context is the whole of it.
  const std::string whole = utf8(sentence);
  // A selected placeholder leads into the object it stands for: the range 1 to 2 in the document
  // picks the second paragraph, whose own selection gives "ephemeral". In the text with two links,
  // the range 2 to 8 covers a placeholder, "word" and the other placeholder, which reads as "big "
  // + "word" + " here". In the white space case, offsets 1 to 4 hold a space, a line feed, a tab
  // and a space. A password field must be reported wherever it turns up: focused, below the focus
  // or behind a placeholder.
  const std::vector<Case> cases = {
      {"nothing focused", {}, std::nullopt, std::nullopt, std::nullopt},
      {"plain text view", {paragraph("view", word)}, "ephemeral", whole, rect},
      {"document of placeholders (a browser page): the embedded paragraph holds it",
       {Spec{.name = "document",
             .text = U"\uFFFC\uFFFC\uFFFC",
             .selection = CharRange{1, 2},
             .embedded = {{0, paragraph("first", std::nullopt)},
                          {1, paragraph("second", word)},
                          {2, paragraph("third", std::nullopt)}},
             .block = true}},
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
                                   .embedded = {{1, paragraph("inner", word)}},
                                   .block = true}}},
             .block = true}},
       "ephemeral",
       whole,
       rect},
      {"whole paragraphs selected, reporting no selection of their own: their text; the "
       "one that cannot be read loses only its own",
       {Spec{.name = "document",
             .text = U"\uFFFC\uFFFC",
             .selection = CharRange{0, 2},
             .embedded = {{0, paragraph("first", std::nullopt)}},
             .block = true}},
       whole,
       whole,
       std::nullopt},
      {"a selection of placeholders none of which can be read",
       {Spec{.name = "document", .text = U"\uFFFC\uFFFC", .selection = CharRange{0, 2}}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"placeholders read as the objects they stand for",
       {Spec{.name = "view",
             .text = U"a \uFFFCword\uFFFC b",
             .selection = CharRange{2, 8},
             .embedded = {{2, Spec{.name = "link", .text = U"big "}},
                          {7, Spec{.name = "link", .text = U" here"}}}}},
       "big word here",
       "a big word here b",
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
    const ports::AccessibilityReading reading = read_now(desktop);
    EXPECT_EQ(reading.password_field, c.password);
    // Makes the rest of the loop sound: if there is a selection, c.text has a value to compare
    // with. A failure here ends the test, so the cases after it do not run.
    ASSERT_EQ(reading.selection.has_value(), c.text.has_value());
    if (!reading.selection) {
      continue;
    }
    EXPECT_EQ(reading.selection->text, *c.text);
    EXPECT_EQ(reading.selection->context, c.context);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
  }
}

// An article as Firefox shows it to the accessibility bus: a document
// whose text is one placeholder per block, blocks whose text has one
// placeholder per link, each object with the part of the selection inside
// it as its own selection.
namespace article {

const geometry::PixelRect heading_box{60, 40, 300, 30};
const geometry::PixelRect first_box{60, 100, 900, 40};
const geometry::PixelRect second_box{60, 160, 900, 40};
const geometry::PixelRect link_box{400, 110, 80, 20};
const geometry::PixelRect second_link_box{150, 165, 30, 20};

// Not a block, so the context of a selection inside it has to come from the paragraph around it.
Spec link(std::u32string text, geometry::PixelRect box = link_box) {
  return Spec{.name = "link", .text = std::move(text), .extents = box};
}

// A block whose placeholders stand for `objects`, in order.
Spec block(std::string name, const std::u32string& text, std::vector<Spec> objects = {},
           std::optional<geometry::PixelRect> extents = std::nullopt) {
  Spec spec{.name = std::move(name), .text = text, .extents = extents, .block = true};
  std::size_t next = 0;
  // Gives the first placeholder the first object, the second the second, and so on. Placeholders
  // left over stay without an object and cannot be read; objects left over are dropped. In
  // first_text the one placeholder is at offset 26, so the link is stored under 26.
  for (std::size_t i = 0; i < text.size() && next < objects.size(); ++i) {
    if (text[i] == embedded_object_char) {
      spec.embedded.emplace_back(static_cast<std::int64_t>(i), std::move(objects[next++]));
    }
  }
  return spec;
}

// The spec with the first occurrence of `part` of its text selected, or
// from there to the end of its text.
Spec selecting(Spec spec, std::u32string_view part, bool to_end = false) {
  // The text must be set. A part that does not occur is reported as a test failure, but the
  // function still returns a spec.
  const std::size_t at = spec.text->find(part);
  EXPECT_NE(at, std::u32string::npos);
  // For "ephemeral" in first_text this gives 4 to 13.
  const std::size_t end = to_end ? spec.text->size() : at + part.size();
  spec.selection = CharRange{static_cast<std::int64_t>(at), static_cast<std::int64_t>(end)};
  return spec;
}

// Selects from offset 0 through the end of `part`, which must occur in the text. For the
// placeholder in second_text, at offset 9, the range is 0 to 10.
Spec selecting_from_start(Spec spec, std::u32string_view part) {
  spec.selection = CharRange{0, static_cast<std::int64_t>(spec.text->find(part) + part.size())};
  return spec;
}

// The selected object, where the document holds it.
Spec& child(Spec& spec, std::size_t i) {
  // `i` counts the embedded objects and is not an offset in the text. The result refers into
  // `spec`, so assigning through it changes the tree in place; it must not be used after the list
  // of embedded objects changes.
  return spec.embedded.at(i).second;
}

// The same sentence as above with "evening" moved into a link, so the full sentence comes back
// only if the link's text is put in place of the placeholder.
const std::u32string first_text =
    U"The ephemeral glow of the \uFFFC faded before we reached the hill.";
const std::u32string second_text = U"Lanterns \uFFFC the path.";

Spec heading() {
  return block("heading", U"Evening light", {}, heading_box);
}
Spec first() {
  return block("first", first_text, {link(U"evening")}, first_box);
}
Spec second() {
  return block("second", second_text, {link(U"lit", second_link_box)}, second_box);
}
// A block inside a block: the context of a word in the item must be the item's text, not that of
// the list around it.
Spec list() {
  return block("list", U"\uFFFC", {block("item", U"\u2022 Bring a warm coat.", {}, rect)});
}
// The text sits three blocks down, and the table and the row hold nothing but a placeholder.
Spec table() {
  return block("table", U"\uFFFC",
               {block("row", U"\uFFFC", {block("cell", U"Tides rise twice a day.", {}, rect)})});
}
// The link stands before the full stop in the order of the text, which is what offsets follow,
// whichever way the line is displayed.
Spec hebrew() {
  return block("hebrew", U"\u05D4\u05E9\u05DE\u05E9 \u05E9\u05E7\u05E2\u05D4 \uFFFC.",
               {link(U"\u05DE\u05D0\u05D7\u05D5\u05E8\u05D9")}, rect);
}

// One placeholder for each of the six blocks the tests pass, so a selection of 1 to 2 means the
// second block and 1 to 3 the second and third. The document has no box of its own.
Spec document(std::vector<Spec> blocks, CharRange selection) {
  Spec doc = block("document", U"\uFFFC\uFFFC\uFFFC\uFFFC\uFFFC\uFFFC", std::move(blocks));
  doc.selection = selection;
  return doc;
}

}  // namespace article

// Each scope builds a fresh article, marks the selection on every level from the document down to
// the text, and copies the result into the case. A level left unmarked would describe a different
// page, for example a block selected as a whole.
TEST(AccessibilityReading, ArticleReadAsThePageShowsIt) {
  using namespace article;
  const std::string first_line =
      "The ephemeral glow of the evening faded before we reached the hill.";
  const std::string second_line = "Lanterns lit the path.";
  struct ArticleCase {
    const char* name;
    Spec focused;
    std::string text;
    std::string context;
    std::optional<geometry::PixelRect> bounds;
  };
  std::vector<ArticleCase> cases;
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    child(doc, 1) = selecting(child(doc, 1), U"ephemeral");
    cases.push_back(
        {"a word in plain text next to a link", doc, "ephemeral", first_line, first_box});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    Spec& paragraph = child(doc, 1);
    // Covers offsets 14 to 33 of the paragraph, with the placeholder at 26 in the middle; the
    // link's seven letters take its place in the result.
    paragraph = selecting(paragraph, U"glow of the \uFFFC faded");
    // Firefox reports the link's whole text as its selection.
    child(paragraph, 0) = selecting(child(paragraph, 0), U"evening");
    cases.push_back(
        {"a selection across a link", doc, "glow of the evening faded", first_line, first_box});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    Spec& paragraph = child(doc, 1);
    // The paragraph's selection is the placeholder alone, 26 to 27. Text and box then come from
    // the link, while the context is still the sentence of the block that holds it.
    paragraph = selecting(paragraph, U"\uFFFC");
    child(paragraph, 0) = selecting(child(paragraph, 0), U"evening");
    cases.push_back({"a word inside a link: the paragraph's sentence, the link's bounds", doc,
                     "evening", first_line, link_box});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    Spec& paragraph = child(doc, 1);
    paragraph = selecting(paragraph, U"\uFFFC");
    // Offsets 3 to 7 of "evening". The paragraph can only say that its placeholder is selected, so
    // the link's own range decides which letters are returned.
    child(paragraph, 0) = selecting(child(paragraph, 0), U"ning");
    cases.push_back({"part of a link's word", doc, "ning", first_line, link_box});
  }
  {
    // Firefox names a link reached by Tab (or pressed) as the one focused
    // object: the paragraph is found through the text holding it.
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    Spec& paragraph = child(doc, 1);
    paragraph = selecting(paragraph, U"\uFFFC");
    Spec& evening = child(paragraph, 0);
    evening = selecting(evening, U"evening");
    // Built from the outside in, because each parent pointer holds a copy: `held` must know its
    // place in the document before it is copied as the parent of the link. A later change to
    // `held` would not reach `focused`.
    Spec focused = evening;
    Spec held = paragraph;
    held.parent = std::make_shared<const Spec>(doc);
    held.offset_in_parent = 1;
    focused.parent = std::make_shared<const Spec>(held);
    focused.offset_in_parent = static_cast<std::int64_t>(first_text.find(U'\uFFFC'));
    cases.push_back({"a word inside a focused link: the sentence of the paragraph holding it",
                     focused, "evening", first_line, link_box});
    // block() is used here to pair the placeholder with the link; the flag is then cleared,
    // because emphasis is not a block and the search for the sentence must go on past it.
    Spec emphasis = block("emphasis", U"\uFFFC", {evening});
    emphasis.block = false;
    emphasis.selection = CharRange{0, 1};
    // The paragraph has to lead down to the emphasis as well, since its sentence is read from the
    // top again: paragraph, emphasis, link.
    Spec emphasised = held;
    child(emphasised, 0) = emphasis;
    emphasis.parent = std::make_shared<const Spec>(emphasised);
    emphasis.offset_in_parent = focused.offset_in_parent;
    // The copy keeps offset_in_parent at 0, which is where the emphasis has its only placeholder.
    Spec inner = evening;
    inner.parent = std::make_shared<const Spec>(emphasis);
    cases.push_back(
        {"a focused link inside emphasis: two texts up", inner, "evening", first_line, link_box});
    // The parent has neither text nor the block flag, so there is no sentence to find above the
    // link, and its own text serves as the context.
    Spec alone = evening;
    alone.parent = std::make_shared<const Spec>(Spec{.name = "panel"});
    cases.push_back(
        {"a focused link no block holds: its own text", alone, "evening", "evening", link_box});
  }
  {
    // The paragraphs are joined by a line feed in both text and context. The bounds join the first
    // paragraph's box with the box of the link in which the selection ends: the top is 100 and the
    // link's bottom 165 + 20 = 185, hence a height of 85. The second paragraph's own box would
    // reach down to 200.
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 3});
    child(doc, 1) = selecting(child(doc, 1), U"hill.", true);
    Spec& next = child(doc, 2);
    next = selecting_from_start(next, U"\uFFFC");
    child(next, 0) = selecting(child(next, 0), U"lit");
    cases.push_back({"a selection over two paragraphs, ending in a link", doc,
                     "hill.\nLanterns lit", first_line + "\n" + second_line,
                     geometry::PixelRect{60, 100, 900, 85}});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {0, 1});
    child(doc, 0) = selecting(child(doc, 0), U"light");
    cases.push_back({"a heading", doc, "light", "Evening light", heading_box});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {3, 4});
    Spec& items = child(doc, 3);
    // The list reports its placeholder as selected, and only the item below it knows which word is
    // meant.
    items.selection = CharRange{0, 1};
    child(items, 0) = selecting(child(items, 0), U"warm");
    cases.push_back({"a list item", doc, "warm", "\u2022 Bring a warm coat.", rect});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {4, 5});
    Spec& grid = child(doc, 4);
    // Table and row each select their one placeholder, so the reading goes down through both to
    // reach the cell.
    grid.selection = CharRange{0, 1};
    Spec& row = child(grid, 0);
    row.selection = CharRange{0, 1};
    child(row, 0) = selecting(child(row, 0), U"twice");
    cases.push_back({"a table cell", doc, "twice", "Tides rise twice a day.", rect});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {5, 6});
    child(doc, 5) = selecting(child(doc, 5), U"\u05E9\u05E7\u05E2\u05D4");
    cases.push_back({"right-to-left text before a link", doc, "\u05E9\u05E7\u05E2\u05D4",
                     "\u05D4\u05E9\u05DE\u05E9 \u05E9\u05E7\u05E2\u05D4 "
                     "\u05DE\u05D0\u05D7\u05D5\u05E8\u05D9.",
                     rect});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    Spec& paragraph = child(doc, 1);
    paragraph = selecting(paragraph, U"ephemeral");
    // The placeholder stays in the text but leads to no object. It is dropped from the context,
    // which leaves the two spaces that stood around it.
    paragraph.embedded.clear();
    cases.push_back({"a link that cannot be read loses its own text, nothing else", doc,
                     "ephemeral", "The ephemeral glow of the  faded before we reached the hill.",
                     first_box});
  }
  {
    Spec doc = document({heading(), first(), second(), list(), table(), hebrew()}, {1, 2});
    Spec& paragraph = child(doc, 1);
    paragraph = selecting(paragraph, U"glow of the \uFFFC faded");
    // Here the object exists but has no text interface. The result is the same gap, this time in
    // the selected text as well as in the context.
    child(paragraph, 0).text.reset();
    cases.push_back({"a selection across a link without text", doc, "glow of the  faded",
                     "The ephemeral glow of the  faded before we reached the hill.", first_box});
  }
  for (const ArticleCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop({c.focused});
    const ports::AccessibilityReading reading = read_now(desktop);
    ASSERT_TRUE(reading.selection);
    EXPECT_EQ(reading.selection->text, c.text);
    EXPECT_EQ(reading.selection->context, c.context);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
  }
}

// A paragraph of many links, and links nested deeper than any page: the
// reading asks for a bounded number of objects and keeps what it read.
TEST(AccessibilityReading, EmbeddedObjectsReadAreBounded) {
  std::u32string many;
  std::vector<Spec> links;
  // Twelve links more than a reading may ask for. Each adds two characters, a placeholder and a
  // space, and the selected word comes after them all.
  for (std::size_t i = 0; i < embedded_objects_per_reading + 12; ++i) {
    many += U"\uFFFC ";
    links.push_back(article::link(U"a"));
  }
  many += U"ephemeral";
  Spec crowded =
      article::selecting(article::block("paragraph", many, std::move(links), rect), U"ephemeral");
  FakeDesktop crowded_desktop({crowded});
  const ports::AccessibilityReading reading = read_now(crowded_desktop);
  ASSERT_TRUE(reading.selection);
  EXPECT_EQ(reading.selection->text, "ephemeral");
  // The links nearest to the selection are the ones read. The twelve farthest away lose their text
  // and leave only the space that followed each of them, hence twelve spaces at the start.
  std::string nearest(12, ' ');
  for (std::size_t i = 0; i < embedded_objects_per_reading; ++i) {
    nearest += "a ";
  }
  EXPECT_EQ(reading.selection->context, nearest + "ephemeral");
  EXPECT_EQ(crowded_desktop.log.objects_asked, static_cast<int>(embedded_objects_per_reading));

  // Forty links each inside the last, the innermost holding the selection.
  Spec deep = article::selecting(Spec{.name = "innermost", .text = U"deep"}, U"deep");
  // Wraps from the inside out: each turn makes the tree so far the only object of a new link. The
  // innermost text ends up behind forty placeholders, beyond the depth the reading follows.
  for (int i = 0; i < 40; ++i) {
    deep = Spec{.name = "link",
                .text = U"\uFFFC",
                .selection = CharRange{0, 1},
                .embedded = {{0, std::move(deep)}}};
  }
  FakeDesktop deep_desktop({deep});
  EXPECT_FALSE(read_now(deep_desktop).selection);
  // The bound allows for two requests on each level down to the limit.
  EXPECT_LE(deep_desktop.log.objects_asked, 2 * embedding_depth_limit);
}

// Firefox, asked for the first time, answers with no selection, then
// with the selection but empty boxes, then with the boxes; a page it has
// just loaded may give empty boxes too. Such a reading is asked again for a
// while; an application that simply has nothing selected is not.
TEST(AccessibilityReading, ApplicationStillWakingIsAskedAgain) {
  const Spec empty_document{.name = "document", .text = U"\uFFFC", .block = true};
  // The selection is there, but the range and its first character have boxes of zeros: the page is
  // not laid out yet, and asking again may help.
  Spec unboxed = paragraph("paragraph", word);
  unboxed.extents = geometry::PixelRect{0, 0, 0, 0};
  unboxed.characters = {{4, geometry::PixelRect{0, 0, 0, 0}}};
  const Spec boxed = paragraph("paragraph", word);
  // The range's box is a real one but covers only the last character, at offset 12, while the
  // first, at 4, is still empty. Taking it would place the bounds at the end of the word, so it
  // has to count as unfinished.
  Spec partial = paragraph("paragraph", word);
  partial.extents = geometry::PixelRect{34, 20, 6, 18};
  partial.characters = {{4, geometry::PixelRect{0, 0, 0, 0}},
                        {12, geometry::PixelRect{34, 20, 6, 18}}};
  // Pauses until the limit, the last one cut short at it.
  const auto pauses = [](std::chrono::milliseconds limit) {
    // Division rounded up. With a limit of 250 ms and steps of 100 ms it gives 349 / 100 = 3
    // pauses, of 100, 100 and 50 ms.
    return static_cast<int>((limit + waking_step - std::chrono::milliseconds(1)) / waking_step);
  };
  const int steps = pauses(waking_limit);
  const int layout_steps = pauses(laying_out_limit);
  struct WakingCase {
    const char* name;
    std::vector<std::vector<Spec>> stages;
    bool first_contact;
    bool text;
    std::optional<geometry::PixelRect> bounds;
    // How often the desktop must be asked. Where the limit is reached this is one more than the
    // pauses, because the first reading comes before the first pause.
    std::size_t readings;
  };
  // Two things cause another reading: no selection, but only on first contact, and empty boxes, on
  // any contact. In the first case the readings find no selection twice, then the text with empty
  // boxes, then everything, which makes four. Where a case has a single stage, that stage repeats
  // until the limit. An application that gives no box at all, rather than one of zeros, is not
  // asked again.
  const std::vector<WakingCase> cases = {
      {"first contact: no selection, then no boxes, then all",
       {{empty_document}, {empty_document}, {unboxed}, {boxed}},
       true,
       true,
       rect,
       4},
      {"first contact: the range's last character alone, its first one empty, then all",
       {{partial}, {boxed}},
       true,
       true,
       rect,
       2},
      {"first contact with nothing selected: given up after the limit",
       {{empty_document}},
       true,
       false,
       std::nullopt,
       static_cast<std::size_t>(steps) + 1},
      {"first contact, boxes never come: the text without them",
       {{unboxed}},
       true,
       true,
       std::nullopt,
       static_cast<std::size_t>(steps) + 1},
      {"known application, nothing selected: asked once",
       {{empty_document}, {boxed}},
       false,
       false,
       std::nullopt,
       1},
      {"known application, empty boxes on a page just loaded",
       {{unboxed}, {boxed}},
       false,
       true,
       rect,
       2},
      {"known application, boxes never come: the text without them after the shorter limit",
       {{unboxed}},
       false,
       true,
       std::nullopt,
       static_cast<std::size_t>(layout_steps) + 1},
      {"known application without boxes at all: asked once",
       {{Spec{.name = "paragraph", .text = sentence, .selection = word, .block = true}}},
       false,
       true,
       std::nullopt,
       1},
  };
  for (const WakingCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop(c.stages, c.first_contact);
    // Kept by the test, unlike in read_now(), because the time slept is checked at the end.
    FakeClock clock;
    const ports::AccessibilityReading reading = read_selection(desktop, clock);
    ASSERT_EQ(reading.selection.has_value(), c.text);
    if (reading.selection) {
      EXPECT_EQ(reading.selection->text, "ephemeral");
      EXPECT_EQ(reading.selection->bounds, c.bounds);
    }
    EXPECT_EQ(desktop.readings, c.readings);
    // Holds for known applications too, whose limit is the shorter of the two.
    EXPECT_LE(clock.slept, waking_limit);
  }
}

// The document in front of the password field has a selection of its own, yet it is not asked for
// it either. This holds only if the focused objects are checked for a password field before the
// first question about text or selection.
TEST(AccessibilityReading, PasswordFieldTextIsNeverRead) {
  FakeDesktop desktop({Spec{.name = "document", .text = U"doc", .selection = CharRange{0, 3}},
                       Spec{.name = "password",
                            .password = true,
                            .text = U"hunter2",
                            .selection = CharRange{0, 7}}});
  EXPECT_TRUE(read_now(desktop).password_field);
  EXPECT_TRUE(desktop.log.texts_read.empty());
  EXPECT_TRUE(desktop.log.selections_asked.empty());
}

// The context window and the bounds, read by offsets from the holder.
TEST(AccessibilityReading, ContextWindowAndBounds) {
  std::u32string long_text;
  for (int i = 0; i < 3000; ++i) {
    // Every seventh character is an emoji, one character but four bytes in UTF-8 and two units in
    // UTF-16. A window counted in bytes or units would therefore end in the wrong place and give
    // another context.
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
    // The range whose box must be requested, which differs from `selection` only where that is
    // clamped.
    CharRange extents_range;
    std::optional<geometry::PixelRect> bounds;
  };
  // The window is the selection widened by 600 on each side and cut to the text: 1500 to 1510
  // becomes 900 to 2110, 100 to 104 becomes 0 to 704, and 2990 to 2995 becomes 2390 to 3000. The
  // stale range is first clamped to 2998 to 3000, so its window starts at 2398. A box is kept when
  // only its width is zero, as with a height of 18, and dropped when both sides are zero or
  // negative.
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
    const ports::AccessibilityReading reading = read_now(desktop);
    ASSERT_TRUE(reading.selection);
    EXPECT_EQ(reading.selection->context, c.context);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
    // An empty box is asked for again, always of the same range.
    ASSERT_FALSE(desktop.log.extents_asked.empty());
    for (const CharRange& asked : desktop.log.extents_asked) {
      EXPECT_EQ(asked, c.extents_range);
    }
    // Only the selection and the window around it are read, never the
    // whole text.
    for (const CharRange& read : desktop.log.texts_read) {
      // The 1200 are the 600 characters on either side, so a selection of ten characters allows
      // requests of up to 1210. The ranges are logged as asked, so this catches a request for
      // everything even if the answer were cut later.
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
    // The keys 4 and 12 are the first and the last character of the selected word, whose range
    // ends at 13.
    std::vector<std::pair<std::int64_t, geometry::PixelRect>> characters;
    std::optional<geometry::PixelRect> bounds;
  };
  // The box around `first` and `last` runs from x 100 to 160 + 8 = 168, hence a width of 68. With
  // the last character on the next line it runs from x 20 to 100 + 9 = 109 and from y 200 to 221 +
  // 19 = 240, hence 89 by 40. A range's own box is used as it is when it already holds both
  // characters, as 90 to 180 across and 195 to 225 down does.
  const std::vector<BoundsCase> cases = {
      {"range known, holding its characters",
       geometry::PixelRect{90, 195, 90, 30},
       {{4, first}, {12, last}},
       geometry::PixelRect{90, 195, 90, 30}},
      {"range of the last character only (Firefox on a page just loaded): the characters span it",
       last,
       {{4, first}, {12, last}},
       geometry::PixelRect{100, 200, 68, 19}},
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
    const auto reading = read_now(desktop);
    ASSERT_TRUE(reading.selection);
    EXPECT_EQ(reading.selection->bounds, c.bounds);
  }
}

// The letters are all the same and take one byte each, so the comparison checks the length alone.
TEST(AccessibilityReading, LongSelectionIsCutToAThousandCharacters) {
  FakeDesktop desktop(
      {Spec{.name = "view", .text = std::u32string(1500, U'w'), .selection = CharRange{0, 1500}}});
  const auto reading = read_now(desktop);
  ASSERT_TRUE(reading.selection);
  EXPECT_EQ(reading.selection->text, std::string(1000, 'w'));
}

TEST(AccessibilityReading, SearchBelowTheFocusIsBounded) {
  // A focused list of many objects, none selected, with a selection far
  // beyond the budget: the search gives up instead of walking it all.
  Spec list{.name = "list"};
  // These items have text but no selection, so each one uses up part of the budget without ending
  // the search.
  for (std::size_t i = 0; i < holder_search_budget + 50; ++i) {
    list.children.push_back(Spec{.name = "item", .text = U"item"});
  }
  list.children.push_back(paragraph("far", word));
  // Built without first contact, so the missing selection does not lead to more readings, which
  // would add to the log.
  FakeDesktop desktop({list});
  EXPECT_FALSE(read_now(desktop).selection);
  // The one on top of the budget leaves room for the focused list itself, which is asked as well.
  EXPECT_LE(desktop.log.selections_asked.size(), holder_search_budget + 1);
}

}  // namespace
}  // namespace tobrin::capture
