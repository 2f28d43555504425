/*
 * Pins down the window of text that selection_context returns around a selected range: up to 600
 * characters on each side, given as UTF-8. The range is a start and a length in UTF-16 units,
 * while the window is counted in whole characters. The later cases pass ranges that do not fit the
 * value and text with broken surrogates, where a result is still expected.
 */
#include "core/capture/selection_context.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

std::u16string repeat(char16_t c, std::size_t n) {
  // Braces would make a two-character string.
  return std::u16string(n, c);  // NOLINT(modernize-return-braced-init-list)
}

// U+1F600 as a surrogate pair.
constexpr std::u16string_view emoji = u"\U0001F600";

TEST(SelectionContext, MiddleOfALongValueKeepsSixHundredEachSide) {
  const std::u16string value = repeat(u'a', 5000) + u"WORD" + repeat(u'b', 4996);
  const std::string context = selection_context(value, 5000, 4);
  EXPECT_EQ(context, std::string(600, 'a') + "WORD" + std::string(600, 'b'));
}

TEST(SelectionContext, SelectionNearTheStartBeginsAtTheValueStart) {
  const std::u16string value = repeat(u'a', 100) + u"WORD" + repeat(u'b', 1000);
  EXPECT_EQ(selection_context(value, 100, 4),
            std::string(100, 'a') + "WORD" + std::string(600, 'b'));
}

TEST(SelectionContext, EmojiBeforeTheSelectionCountAsOneCharacter) {
  // 700 emoji (1400 UTF-16 units) then the word: the window holds 600 whole
  // emoji, none split.
  std::u16string value;
  for (int i = 0; i < 700; ++i) {
    value += emoji;
  }
  value += u"WORD";
  const std::string context = selection_context(value, 1400, 4);
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    text::append_utf8(expected, 0x1F600);
  }
  expected += "WORD";
  EXPECT_EQ(context, expected);
  EXPECT_TRUE(text::is_valid_utf8(context));
}

// The value has 1600 units, so a start of 5000 falls back to its end and the 600 characters before
// that point are the y's.
TEST(SelectionContext, StaleRangePastTheEndGivesTheLastSixHundred) {
  const std::u16string value = repeat(u'x', 1000) + repeat(u'y', 600);
  EXPECT_EQ(selection_context(value, 5000, 10), std::string(600, 'y'));
}

TEST(SelectionContext, NegativeRangeIsClamped) {
  EXPECT_EQ(selection_context(u"abc", -5, -2), "abc");
}

TEST(SelectionContext, UnpairedSurrogatesDecodeAsReplacement) {
  // A lone low surrogate, then a range starting inside a pair.
  std::u16string value = u"a";
  value += static_cast<char16_t>(0xDC00);
  value += emoji;
  value += u"b";
  // Unit 3 is the low half of the emoji held in units 2 and 3, yet the whole emoji must come out.
  // The lone surrogate at unit 1 becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(selection_context(value, 3, 2),
            "a\xEF\xBF\xBD\xF0\x9F\x98\x80"
            "b");
  const std::u32string scalars = decode_utf16_leniently(value);
  EXPECT_EQ(scalars, (std::u32string{U'a', 0xFFFD, 0x1F600, U'b'}));
}

}  // namespace
}  // namespace tobrin::capture
