/*
 * Checks that text read by parse_strict and written by dump_as_page comes back byte for byte as
 * JavaScript spells it.
 */
#include "core/json/page_spelling.h"

#include <gtest/gtest.h>

#include <limits>

namespace tobrin::json {
namespace {

// What JSON.stringify writes for each number, read back and written again.
TEST(PageSpelling, NumbersComeBackAsJavaScriptWroteThem) {
  // The list straddles the points where JavaScript changes notation: 0.000001 stays decimal but
  // 1e-7 does not, and 100000000000000000000 is written out while 1e+21 is not.
  for (const char* written :
       {"0", "7", "-7", "0.1", "-2.5", "3.14", "0.000001", "1e-7", "1.5e-7", "123.456",
        "100000000000000000000", "123456789012345680000", "1e+21", "1.7976931348623157e+308",
        "5e-324", "9007199254740992", "18446744073709552000", "4.35", "0.30000000000000004"}) {
    const auto parsed = parse_strict(written);
    ASSERT_TRUE(parsed) << written;
    EXPECT_EQ(dump_as_page(*parsed), written);
  }
}

TEST(PageSpelling, ObjectsKeepTheirOrderAndNonFiniteIsNull) {
  const auto parsed = parse_strict(R"({"z":[1,{"b":"\"é\n","a":null}],"a":true,"m":2.5e-9})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(dump_as_page(*parsed), R"({"z":[1,{"b":"\"é\n","a":null}],"a":true,"m":2.5e-9})");
  EXPECT_EQ(javascript_number(std::numeric_limits<double>::infinity()), "null");
  // JavaScript drops the sign when it turns negative zero into text.
  EXPECT_EQ(javascript_number(-0.0), "0");
}

}  // namespace
}  // namespace tobrin::json
