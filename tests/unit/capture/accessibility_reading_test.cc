/*
 * Checks what read_accessibility_selection makes of a focused element, using fakes whose answers
 * are set in advance. FakeDesktop creates a FakeElement that writes to the desktop's own list of
 * calls, so one list shows the order of calls across both. A table covers the combinations of
 * text, range, value and bounds; two further tests cover password fields and overlong selections.
 */
#include "core/capture/accessibility_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tobrin::capture {
namespace {

using platform::Utf16Range;

// By default an element is not secure and has nothing to offer, so each case names only the
// answers it needs.
struct ElementData {
  bool secure = false;
  std::optional<std::string> selected_text{};
  std::optional<Utf16Range> range{};
  std::optional<std::u16string> value{};
  std::optional<ScreenRect> bounds{};
};

// Holds a reference to the desktop's list, so it must not outlive the FakeDesktop that made it.
class FakeElement final : public platform::FocusedElement {
 public:
  FakeElement(ElementData data, std::vector<std::string>& calls)
      : data_(std::move(data)), calls_(calls) {}
  bool is_secure_text_field() override {
    calls_.emplace_back("secure");
    return data_.secure;
  }
  std::optional<std::string> selected_text() override {
    calls_.emplace_back("selected_text");
    return data_.selected_text;
  }
  std::optional<Utf16Range> selected_text_range() override {
    calls_.emplace_back("range");
    return data_.range;
  }
  std::optional<std::u16string> value() override {
    calls_.emplace_back("value");
    return data_.value;
  }
  std::optional<ScreenRect> bounds_for_range(const Utf16Range& range) override {
    calls_.emplace_back("bounds");
    // Fails the running test from inside the fake if bounds are requested for any range other than
    // the one the element reported.
    EXPECT_EQ(range, data_.range);
    return data_.bounds;
  }

 private:
  ElementData data_;
  std::vector<std::string>& calls_;
};

class FakeDesktop final : public platform::AccessibilityDesktop {
 public:
  explicit FakeDesktop(std::optional<ElementData> element) : element_(std::move(element)) {}
  void set_messaging_timeout(std::chrono::milliseconds timeout) override {
    calls.push_back("timeout " + std::to_string(timeout.count()));
  }
  std::unique_ptr<platform::FocusedElement> focused_element() override {
    calls.emplace_back("focused");
    // A null element stands for a desktop where nothing has the focus.
    if (!element_) {
      return nullptr;
    }
    return std::make_unique<FakeElement>(*element_, calls);
  }
  std::vector<std::string> calls;

 private:
  std::optional<ElementData> element_;
};

const ScreenRect rect{10, 20, 30, 18};

// The expected context and bounds are compared only when gives_text is true.
struct Case {
  const char* name;
  std::optional<ElementData> element;
  bool gives_text;
  std::optional<std::string> context;
  std::optional<ScreenRect> bounds;
};

// Range {4, 3} in "one two three" starts at offset 4 and is 3 long, which is "two"; the expected
// context is the whole value. Without a range, neither context nor bounds come out, although the
// element offers both. Without a value, the bounds still do. Sizes 0 by 0 and -1 by -3 are
// dropped, while 0 by 18 is kept.
TEST(AccessibilityReading, Cases) {
  const std::u16string value = u"one two three";
  const std::vector<Case> cases = {
      {"no focused element", std::nullopt, false, {}, {}},
      {"password field", ElementData{.secure = true, .selected_text = "pw"}, false, {}, {}},
      {"no selected text", ElementData{}, false, {}, {}},
      {"white space only", ElementData{.selected_text = " \n\t "}, false, {}, {}},
      {"no range",
       ElementData{.selected_text = "two", .value = value, .bounds = rect},
       true,
       {},
       {}},
      {"no value",
       ElementData{.selected_text = "two", .range = Utf16Range{4, 3}, .bounds = rect},
       true,
       {},
       rect},
      {"everything",
       ElementData{
           .selected_text = " two ", .range = Utf16Range{4, 3}, .value = value, .bounds = rect},
       true, "one two three", rect},
      {"zero bounds dropped",
       ElementData{.selected_text = "two",
                   .range = Utf16Range{4, 3},
                   .value = value,
                   .bounds = ScreenRect{5, 5, 0, 0}},
       true, "one two three", std::nullopt},
      {"zero width kept",
       ElementData{.selected_text = "two",
                   .range = Utf16Range{4, 3},
                   .value = value,
                   .bounds = ScreenRect{5, 5, 0, 18}},
       true, "one two three", ScreenRect{5, 5, 0, 18}},
      {"negative size dropped",
       ElementData{.selected_text = "two",
                   .range = Utf16Range{4, 3},
                   .value = value,
                   .bounds = ScreenRect{5, 5, -1, -3}},
       true, "one two three", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop(c.element);
    const auto result = read_accessibility_selection(desktop);
    ASSERT_FALSE(desktop.calls.empty());
    EXPECT_EQ(desktop.calls.front(), "timeout 400");
    // A mismatch here ends the whole table, not just this case; the trace names the case that
    // failed.
    ASSERT_EQ(result.has_value(), c.gives_text);
    if (!result) {
      continue;
    }
    // One expected text serves every successful case, including the one whose selection is " two "
    // and has to be trimmed.
    EXPECT_EQ(result->text, "two");
    EXPECT_EQ(result->context, c.context);
    EXPECT_EQ(result->bounds, c.bounds);
  }
}

TEST(AccessibilityReading, PasswordFieldSelectionIsNeverRead) {
  FakeDesktop desktop(ElementData{.secure = true, .selected_text = "secret"});
  EXPECT_FALSE(read_accessibility_selection(desktop));
  // The exact list matters: nothing may follow "secure", so the selected text is not even
  // requested.
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"timeout 400", "focused", "secure"}));
}

TEST(AccessibilityReading, LongSelectionIsCutToAThousandCharacters) {
  // Each 'w' is one byte, so this input gives the same cut whether bytes or characters are
  // counted.
  FakeDesktop desktop(ElementData{.selected_text = std::string(1500, 'w')});
  const auto result = read_accessibility_selection(desktop);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, std::string(1000, 'w'));
}

}  // namespace
}  // namespace tobrin::capture
