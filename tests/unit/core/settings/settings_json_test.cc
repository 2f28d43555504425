/*
 * Pins the text form of the settings record from both sides: serialize_settings must yield exact
 * bytes, and parse_settings must give either a full record or nullopt. The writing tests compare
 * whole strings, so key order, the two-space indent and the absence of a final newline are all
 * part of the check. The reading tests cover defaults for absent keys, unknown keys, and a table
 * of documents that must be refused outright. known_record supplies the sample shared by the
 * exact-bytes and round-trip tests.
 */
#include "core/settings/settings_json.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tobrin::settings {
namespace {

// Lower-case version 4 form: the third group starts with 4 and the fourth with 8, 9, a or b.
// Upper-case hex digits do not match.
const std::regex uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// The shortcut, login flag, notebook and list all differ from the defaults, so a field lost in
// writing or reading shows up instead of being hidden by its default.
Settings known_record() {
  Settings s;
  s.device_id = "3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b";
  s.shortcut = "Alt+Shift+K";
  s.start_on_login = false;
  s.notebook_id = "01HZX3K5M7N9P1Q3R5S7T9V1W3";
  // One entry lies in the record's own notebook and the other does not. The second headword is
  // Cyrillic, five letters in ten bytes of UTF-8.
  s.recent = {{"01HZX3K5M7N9P1Q3R5S7T9V1W4", "ephemeral", "01HZX3K5M7N9P1Q3R5S7T9V1W3", "u-1",
               1765800000123},
              {"01HZX3K5M7N9P1Q3R5S7T9V1W5", "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE",
               "01HZX3K5M7N9P1Q3R5S7T9V1W6", "u-1", 1765800000000}};
  return s;
}

TEST(SerializeSettings, WritesTheKnownBytes) {
  const std::string expected =
      "{\n"
      "  \"deviceId\": \"3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b\",\n"
      "  \"shortcut\": \"Alt+Shift+K\",\n"
      "  \"startOnLogin\": false,\n"
      "  \"notebookId\": \"01HZX3K5M7N9P1Q3R5S7T9V1W3\",\n"
      "  \"recent\": [\n"
      "    {\n"
      "      \"id\": \"01HZX3K5M7N9P1Q3R5S7T9V1W4\",\n"
      "      \"headword\": \"ephemeral\",\n"
      "      \"notebookId\": \"01HZX3K5M7N9P1Q3R5S7T9V1W3\",\n"
      "      \"userId\": \"u-1\",\n"
      "      \"addedAt\": 1765800000123\n"
      "    },\n"
      "    {\n"
      "      \"id\": \"01HZX3K5M7N9P1Q3R5S7T9V1W5\",\n"
      "      \"headword\": \"\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE\",\n"
      "      \"notebookId\": \"01HZX3K5M7N9P1Q3R5S7T9V1W6\",\n"
      "      \"userId\": \"u-1\",\n"
      "      \"addedAt\": 1765800000000\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(serialize_settings(known_record()), expected);
}

// Only device_id is set, so the rest of the text shows the in-memory defaults. An absent notebook
// is written as null rather than left out, and an empty list stays on one line.
TEST(SerializeSettings, WritesNullNotebookAndEmptyList) {
  Settings s;
  s.device_id = "3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b";
  EXPECT_EQ(serialize_settings(s),
            "{\n"
            "  \"deviceId\": \"3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b\",\n"
            "  \"shortcut\": \"CommandOrControl+Shift+L\",\n"
            "  \"startOnLogin\": true,\n"
            "  \"notebookId\": null,\n"
            "  \"recent\": []\n"
            "}");
}

// The left side is an optional, so the comparison fails for nullopt as well as for any differing
// field.
TEST(ParseSettings, ReadsWhatItWrites) {
  const Settings record = known_record();
  EXPECT_EQ(parse_settings(serialize_settings(record)), record);
}

// White space around the object is accepted, unlike other text after it. The document gives no
// deviceId, so only the form of the one in the result can be checked, not its value.
TEST(ParseSettings, EmptyObjectGivesDefaultsWithAFreshDeviceId) {
  const auto parsed = parse_settings(" \n{}\n ");
  // ASSERT and not EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(std::regex_match(parsed->device_id, uuid_v4));
  EXPECT_EQ(parsed->shortcut, "CommandOrControl+Shift+L");
  EXPECT_TRUE(parsed->start_on_login);
  EXPECT_EQ(parsed->notebook_id, std::nullopt);
  EXPECT_TRUE(parsed->recent.empty());
}

// The value under theme is nested, so the parser has to skip it as a whole and still read
// shortcut.
TEST(ParseSettings, IgnoresUnknownKeysAndDropsThemOnWrite) {
  const auto parsed = parse_settings(R"({"shortcut":"Alt+K","theme":{"x":[1,2]},"extra":null})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->shortcut, "Alt+K");
  EXPECT_EQ(serialize_settings(*parsed).find("theme"), std::string::npos);
}

// 18446744073709551615 is 2^64 - 1, the largest value added_at has to hold. It lies above the
// signed 64-bit range, so reading it through int64_t would break this test.
TEST(ParseSettings, AcceptsNullNotebookAndTimesOverTheUnsignedRange) {
  const auto parsed = parse_settings(
      R"({"notebookId":null,"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":0},)"
      R"({"id":"e","headword":"f","notebookId":"g","userId":"h","addedAt":18446744073709551615}]})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->notebook_id, std::nullopt);
  ASSERT_EQ(parsed->recent.size(), 2U);
  EXPECT_EQ(parsed->recent[0].added_at, 0U);
  EXPECT_EQ(parsed->recent[1].added_at, 18446744073709551615U);
  EXPECT_EQ(parse_settings(serialize_settings(*parsed)), parsed);
}

// name becomes the suffix of the generated test, so it must be unique and made of letters, digits
// and underscores. document is a C string, so a NUL byte inside it would end the text early.
struct InvalidCase {
  const char* name;
  const char* document;
};

class ParseSettingsInvalid : public testing::TestWithParam<InvalidCase> {};

// One bad field must cost the whole document: the result is nullopt, not a record with that field
// left at its default.
TEST_P(ParseSettingsInvalid, RefusesTheWholeDocument) {
  EXPECT_EQ(parse_settings(GetParam().document), std::nullopt);
}

// The addedAt rows fence in the accepted form, plain digits from 0 to 2^64 - 1: -0 and 1e3 are
// refused although they equal whole numbers, and 18446744073709551616 is one too large. A repeated
// key is refused even when it is unknown and both values are equal. A null userId is refused,
// unlike a null notebookId at the top level.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingsInvalid,
    testing::Values(
        InvalidCase{"not_json", "shortcut = Alt+K"}, InvalidCase{"empty", ""},
        InvalidCase{"array", "[]"}, InvalidCase{"string", "\"settings\""},
        InvalidCase{"trailing_text", "{} x"}, InvalidCase{"two_objects", "{}{}"},
        InvalidCase{"duplicate_key", R"({"shortcut":"Alt+K","shortcut":"Alt+J"})"},
        InvalidCase{"duplicate_unknown_key", R"({"x":1,"x":1})"},
        InvalidCase{
            "duplicate_key_in_recent",
            R"({"recent":[{"id":"a","id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":1}]})"},
        InvalidCase{"start_on_login_string", R"({"startOnLogin":"yes"})"},
        InvalidCase{"null_shortcut", R"({"shortcut":null})"},
        InvalidCase{"number_device_id", R"({"deviceId":7})"},
        InvalidCase{"notebook_number", R"({"notebookId":5})"},
        InvalidCase{"recent_not_array", R"({"recent":{}})"},
        InvalidCase{"recent_element_not_object", R"({"recent":[1]})"},
        InvalidCase{"recent_missing_added_at",
                    R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d"}]})"},
        InvalidCase{
            "recent_added_at_float",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":1.5}]})"},
        InvalidCase{
            "recent_added_at_negative",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":-1}]})"},
        InvalidCase{
            "recent_added_at_minus_zero",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":-0}]})"},
        InvalidCase{
            "recent_added_at_exponent",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":1e3}]})"},
        InvalidCase{
            "recent_added_at_above_64_bits",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":18446744073709551616}]})"},
        InvalidCase{
            "recent_added_at_string",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":"d","addedAt":"1"}]})"},
        InvalidCase{
            "recent_user_null",
            R"({"recent":[{"id":"a","headword":"b","notebookId":"c","userId":null,"addedAt":1}]})"},
        InvalidCase{"comment", "{/* no */}"}, InvalidCase{"byte_order_mark", "\xEF\xBB\xBF{}"},
        InvalidCase{"byte_order_mark_after_space", " \xEF\xBB\xBF{}"},
        InvalidCase{"byte_order_mark_at_the_end", "{}\xEF\xBB\xBF"}),
    [](const testing::TestParamInfo<InvalidCase>& case_info) { return case_info.param.name; });

TEST(ParseSettings, KeysAreCaseSensitive) {
  // "StartOnLogin" is an unknown key, so its odd value does not matter.
  const auto parsed = parse_settings(R"({"StartOnLogin":"yes"})");
  ASSERT_TRUE(parsed.has_value());
  // true is the default, so "yes" was not read as startOnLogin; under the exact key the same value
  // is refused in the table above.
  EXPECT_TRUE(parsed->start_on_login);
}

}  // namespace
}  // namespace tobrin::settings
