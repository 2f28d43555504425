/*
 * Checks is_record_id against a table of strings, most of the refused ones a near miss of a valid
 * identifier.
 */
#include "core/commands/record_id.h"

#include <gtest/gtest.h>

#include <string>

namespace tobrin::commands {
namespace {

TEST(IsRecordId, AcceptsExactlyTwentySixDigitsOrCapitals) {
  // The last row has 24 valid characters and one two-byte letter: 26 bytes, so the length fits and
  // the bytes must be refused. The slash sits just below '0' in ASCII.
  const std::pair<std::string, bool> cases[] = {
      {"01HZX3K5M7N9P1Q3R5S7T9V1W3", true},
      {std::string(26, '0'), true},
      {std::string(26, 'Z'), true},
      {std::string(25, 'A'), false},
      {std::string(27, 'A'), false},
      {"", false},
      {"01hzx3k5m7n9p1q3r5s7t9v1w3", false},
      {"01HZX3K5M7N9P1Q3R5S7T9V1W-", false},
      {"01HZX3K5M7N9P1Q3R5S7T9V1W/", false},
      {"01HZX3K5M7N9P1Q3R5S7T9V1W ", false},
      {"01HZX3K5M7N9P1Q3R5S7T9V1\xC3\x89", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(is_record_id(text), expected) << text;
  }
}

}  // namespace
}  // namespace tobrin::commands
