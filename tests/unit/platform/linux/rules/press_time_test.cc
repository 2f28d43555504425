// The shortcut press the card's opening is credited to, on the X server's
// millisecond clock.
#include "platform/linux/rules/press_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tobrin::platform {
namespace {

// A press counts for 10,000 ms, the limit included. Ages are taken modulo 2^32, so a press at max
// - 100 read at 200 is 301 ms old and stays, while at 10,000 it is 10,101 ms old and goes. A press
// one millisecond ahead of the clock wraps to an enormous age; a clock of 0 means no reading.
TEST(CardUserTimeTest, APressCountsWhileItIsRecent) {
  constexpr std::uint32_t max = UINT32_MAX;
  struct Case {
    const char* name;
    std::optional<std::uint32_t> pressed;
    std::uint32_t now;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"no press known", std::nullopt, 5'000, std::nullopt},
      {"just pressed", 5'000, 5'000, 5'000},
      {"at the limit", 5'000, 15'000, 5'000},
      {"past the limit", 5'000, 15'001, std::nullopt},
      {"clock wrapped since the press", max - 100, 200, max - 100},
      {"clock wrapped, press too old", max - 100, 10'000, std::nullopt},
      {"press after the clock read", 5'000, 4'999, std::nullopt},
      {"unknown clock keeps the press", 5'000, 0, 5'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(card_user_time(c.pressed, c.now), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tobrin::platform
