/*
 * Checks the text helpers on raw UTF-8 bytes: cutting to a number of scalar values, trimming
 * captured text, decoding and encoding single scalars, and folding the case of ASCII letters.
 * Lengths are counted in scalar values, not in bytes or visible characters, and many cases sit
 * where these differ. Some literals are split in two because a following letter such as "a" would
 * otherwise be read as part of the hex escape.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/ascii_case.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace tobrin::text {
namespace {

// limit counts scalar values. Text at or under it comes back whole, and longer text loses its end.
struct TruncateCase {
  const char* name;
  std::string input;
  std::size_t limit;
  std::string expected;
};

class TruncateChars : public testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateChars, KeepsTheFirstScalarValues) {
  const TruncateCase& c = GetParam();
  EXPECT_EQ(truncate_chars(c.input, c.limit), c.expected);
}

// In the Cyrillic row a limit of 2 keeps two letters, which are four bytes. A cut may part a
// letter from its combining mark, but not the bytes of one scalar value.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateChars,
    testing::Values(TruncateCase{"shorter_whole", "word", 10, "word"},
                    TruncateCase{"exact_whole", "word", 4, "word"},
                    TruncateCase{"ascii_cut", "words", 4, "word"},
                    TruncateCase{"zero", "word", 0, ""},
                    // An emoji is one scalar value however many bytes it takes.
                    TruncateCase{"emoji_counts_once", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81x", 2,
                                 "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},
                    // A combining mark is a scalar of its own: "e" + U+0301 is two.
                    TruncateCase{"combining_mark_separate",
                                 "e\xCC\x81"
                                 "a",
                                 1, "e"},
                    TruncateCase{"combining_mark_kept",
                                 "e\xCC\x81"
                                 "a",
                                 2, "e\xCC\x81"},
                    TruncateCase{"cyrillic", "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE", 2,
                                 "\xD1\x81\xD0\xBB"}),
    [](const testing::TestParamInfo<TruncateCase>& case_info) { return case_info.param.name; });

// nullopt means that nothing was left after trimming, which is kept apart from an empty string.
struct NormalizeCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;
};

class NormalizeCapturedText : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeCapturedText, TrimsWhiteSpaceAndCaps) {
  const NormalizeCase& c = GetParam();
  EXPECT_EQ(normalize_captured_text(c.input), c.expected);
}

// Trimming goes by the Unicode White_Space property, so U+00A0, U+2003 and U+3000 are taken off
// both ends just as space, tab, CR and LF are.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeCapturedText,
    testing::Values(NormalizeCase{"plain", "word", "word"},
                    NormalizeCase{"ascii_spaces", " \t\r\nword \n", "word"},
                    NormalizeCase{"no_break_space", "\xC2\xA0word\xC2\xA0", "word"},
                    NormalizeCase{"em_space", "\xE2\x80\x83word\xE2\x80\x83", "word"},
                    NormalizeCase{"ideographic_space", "\xE3\x80\x80word\xE3\x80\x80", "word"},
                    NormalizeCase{"inner_space_kept", "  two words ", "two words"},
                    // Zero-width space has no White_Space property: it stays.
                    NormalizeCase{"zero_width_space_kept", "\xE2\x80\x8Bword", "\xE2\x80\x8Bword"},
                    NormalizeCase{"empty", "", std::nullopt},
                    NormalizeCase{"only_white_space", " \xC2\xA0\xE3\x80\x80\n", std::nullopt}),
    [](const testing::TestParamInfo<NormalizeCase>& case_info) { return case_info.param.name; });

// The two leading spaces must not use up the limit. Were the cut made before the trimming, 1000
// scalar values would be two spaces and 998 letters, and the count below would be 998.
TEST(NormalizeCapturedText, CutsToOneThousandScalarValuesAfterTrimming) {
  std::string long_text = "  ";
  for (int i = 0; i < 1001; ++i) {
    long_text += "\xD0\xB6";  // two bytes each
  }
  const auto normalized = normalize_captured_text(long_text);
  ASSERT_TRUE(normalized.has_value());
  EXPECT_EQ(count_chars(*normalized), 1000U);
  EXPECT_EQ(normalized->size(), 2000U);
}

// The bad strings are, in order, an overlong slash, a surrogate, a value above U+10FFFF, a
// sequence cut short, a lone continuation byte and a byte that UTF-8 does not use. The good string
// ends in a real U+FFFD, which is valid text.
TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("plain \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"));
  for (const std::string bad :
       {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

// Malformed input gives U+FFFD with length 1, so a caller that advances by length moves on and
// tries again at the very next byte. A genuine U+FFFD gives the same scalar with length 3, so the
// length tells the two apart.
TEST(Utf8, DecodesOneScalarOrOneByteOfReplacement) {
  struct Case {
    std::string bytes;
    std::size_t offset;
    char32_t scalar;
    std::size_t length;
  };
  for (const Case& c : {
           Case{"a", 0, U'a', 1}, Case{"\xC3\xA9", 0, U'\u00E9', 2},
           Case{"\xE2\x82\xAC", 0, U'\u20AC', 3}, Case{"\xF0\x9F\x98\x80", 0, U'\U0001F600', 4},
           Case{"x\xEF\xBF\xBD", 1, U'\uFFFD', 3},  // a genuine U+FFFD
           // A valid first sequence followed by one cut short by the end.
           Case{"\xC3\xA9\xE2\x82", 0, U'\u00E9', 2}, Case{"\xC3\xA9\xF0\x9F\x98", 0, U'\u00E9', 2},
           Case{"\xC3\xA9\xE2\x82", 2, U'\uFFFD', 1},
           Case{"\xC0\xAF", 0, U'\uFFFD', 1},          // overlong
           Case{"\xED\xA0\x80", 0, U'\uFFFD', 1},      // surrogate
           Case{"\xF4\x90\x80\x80", 0, U'\uFFFD', 1},  // above U+10FFFF
           Case{"\x80"
                "a",
                0, U'\uFFFD', 1},  // lone continuation
           Case{"\xFF"
                "z",
                0, U'\uFFFD', 1},
           Case{"\xE2\x82"
                "a",
                0, U'\uFFFD', 1},  // cut short before another
       }) {
    const Decoded decoded = decode_utf8_at(c.bytes, c.offset);
    EXPECT_EQ(decoded.scalar, c.scalar) << testing::PrintToString(c.bytes) << " @" << c.offset;
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.bytes) << " @" << c.offset;
  }
  // Malformed bytes count one each; the round trip through append keeps text.
  EXPECT_EQ(count_chars("a\xE2\x82\xC3\xA9"), 4U);
  // One scalar of each encoded length, from one byte to four, ten bytes in all.
  std::string out;
  for (const char32_t scalar : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
    append_utf8(out, scalar);
  }
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tobrin::text

namespace tobrin::text {
namespace {

// Bytes other than ASCII letters must match exactly. É and é end in 0x89 and 0xA9, again 32 apart,
// so adding 32 without a range check could make them equal.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"GNOME", "gnome", true},
      {"", "", true},
      {"x11", "X11", true},
      {"sway", "swa", false},
      {"[", "{", false},                // '[' + 32 is '{': only letters fold
      {"\xC3\x89", "\xC3\xA9", false},  // É and é are not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_EQ(ascii_lowered("LibreOffice-Writer \xC3\x89"), "libreoffice-writer \xC3\x89");
}

}  // namespace
}  // namespace tobrin::text
