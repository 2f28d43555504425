/*
 * Checks the two JSON records of a session and the arithmetic on its expiry. The service's answer
 * goes through parse_auth_session, which tolerates unknown members but is strict about types and
 * number spelling. The saved record makes a round trip through write_saved and parse_saved. The
 * expiry tests pass in a fixed now, so they do not depend on the real time.
 */
#include "core/session/records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/session/expiry.h"

namespace tobrin::session {
namespace {

TEST(AuthSessionReading, AcceptsWhatTheServiceSends) {
  // tokenType and plan are not checked below: members the record does not know must not make the
  // answer unreadable.
  const auto full = parse_auth_session(
      R"({"accessToken":"a","expiresIn":900,"refreshToken":"r","tokenType":"Bearer",)"
      R"("user":{"id":"U","email":"e@x","displayName":"Ève","plan":"free"}})");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->access_token, "a");
  EXPECT_EQ(full->expires_in, 900U);
  EXPECT_EQ(full->refresh_token, "r");
  ASSERT_TRUE(full->user.has_value());
  EXPECT_EQ(full->user->display_name, "Ève");

  // An absent optional member and an explicit null have to read the same.
  for (const char* text :
       {R"({"accessToken":"a","expiresIn":0})",
        R"({"accessToken":"a","expiresIn":0,"refreshToken":null,"user":null})"}) {
    SCOPED_TRACE(text);
    const auto bare = parse_auth_session(text);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->refresh_token, std::nullopt);
    EXPECT_FALSE(bare->user.has_value());
  }

  const auto largest =
      parse_auth_session(R"({"accessToken":"a","expiresIn":18446744073709551615})");
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->expires_in, std::numeric_limits<std::uint64_t>::max());
}

TEST(AuthSessionReading, RefusesAnythingElse) {
  // 1e3 and 60.0 are whole numbers, yet only plain unsigned digits count. 18446744073709551616 is
  // one more than 64 bits hold. A repeated key, trailing text, a user without displayName and the
  // byte \xff, which is not valid UTF-8, each reject the whole answer.
  const std::vector<std::string> unreadable = {
      R"({"accessToken":"a","expiresIn":-5})",
      R"({"accessToken":"a","expiresIn":3.5})",
      R"({"accessToken":"a","expiresIn":1e3})",
      R"({"accessToken":"a","expiresIn":60.0})",
      R"({"accessToken":"a","expiresIn":-0})",
      R"({"accessToken":"a","expiresIn":18446744073709551616})",
      R"({"accessToken":"a","expiresIn":"60"})",
      R"({"accessToken":"a"})",
      R"({"expiresIn":60})",
      R"({"accessToken":7,"expiresIn":60})",
      R"({"accessToken":"a","expiresIn":60,"refreshToken":5})",
      R"({"accessToken":"a","expiresIn":60,"user":{"id":"U","email":"e"}})",
      R"({"accessToken":"a","expiresIn":60,"user":"U"})",
      R"({"accessToken":"a","accessToken":"b","expiresIn":60})",
      R"({"accessToken":"a","expiresIn":60} trailing)",
      R"(["accessToken","a"])",
      "",
      "{\"accessToken\":\"\xff\",\"expiresIn\":60}",
  };
  for (const auto& text : unreadable) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_auth_session(text).has_value());
  }
}

TEST(SavedRecord, WritesCompactlyInDeclaredOrderAndReadsBack) {
  const Saved saved{"r-1", User{"01U", "ada@example.com", "Ada \"A\" Lovelace"}};
  const std::string text = write_saved(saved);
  EXPECT_EQ(text, R"({"refreshToken":"r-1","user":{"id":"01U","email":"ada@example.com",)"
                  R"("displayName":"Ada \"A\" Lovelace"}})");
  EXPECT_EQ(parse_saved(text), saved);
}

TEST(SavedRecord, ReadingNeedsEveryMember) {
  // Order does not matter when reading, and an unknown member is ignored.
  EXPECT_TRUE(parse_saved(R"({"user":{"displayName":"D","email":"e","id":"i"},)"
                          R"("refreshToken":"r","extra":1})")
                  .has_value());
  for (
      const char* text : {
          R"({"refreshToken":"r"})",
          R"({"user":{"id":"i","email":"e","displayName":"D"}})",
          R"({"refreshToken":"r","user":{"id":"i","email":"e"}})",
          R"({"refreshToken":null,"user":{"id":"i","email":"e","displayName":"D"}})",
          R"({"refreshToken":"r","user":{"id":1,"email":"e","displayName":"D"}})",
          R"({"refreshToken":"r","refreshToken":"s","user":{"id":"i","email":"e","displayName":"D"}})",
          "not json",
      }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_saved(text).has_value());
  }
}

TEST(Expiry, AddsSecondsAndSaturatesAtTheClockLimit) {
  const Clock::time_point now(std::chrono::hours(5));
  EXPECT_EQ(expiry_instant(now, 90), now + std::chrono::seconds(90));
  EXPECT_EQ(expiry_instant(now, std::numeric_limits<std::uint64_t>::max()),
            Clock::time_point::max());
  // 2^62 seconds still fits a signed 64-bit count of seconds and overflows only when scaled to a
  // finer clock tick, so a check of the seconds alone would miss it.
  EXPECT_EQ(expiry_instant(now, std::uint64_t{1} << 62), Clock::time_point::max());

  EXPECT_TRUE(expires_later_than_margin(now + std::chrono::seconds(31), now));
  // The margin is exclusive: exactly 30 seconds left is already too little, 31 is enough.
  EXPECT_FALSE(expires_later_than_margin(now + std::chrono::seconds(30), now));
  EXPECT_FALSE(expires_later_than_margin(now - std::chrono::seconds(1), now));
  // A saturated expiry must still compare as later, so the comparison may not overflow at the
  // clock's limit.
  EXPECT_TRUE(expires_later_than_margin(Clock::time_point::max(), now));
}

}  // namespace
}  // namespace tobrin::session
