// When the page process is replaced and the heap trimmed, over a day of
// checks.
#include "core/desktop/page_process_rule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tobrin::desktop {
namespace {

using std::chrono::seconds;
using Clock = PageProcessRule::Clock;

// Only the answer to a row's last check is compared; the earlier checks build up the rule's state.
// The wait counts from the start or from the last check that saw a window, not from the first
// hidden one: shown at 10, hidden at 20 and 70 is due, as 70 - 10 = 60. Shown again at 65, a check
// at 120 has waited only 55 seconds, but it trims, being the first quiet one since.
TEST(PageProcessRuleTest, AReplacementIsDueOnlyAfterEveryWindowWasHiddenLongEnough) {
  const Clock::time_point start{};
  const struct {
    const char* name;
    // Seconds after start of each check, and whether a window showed then.
    std::vector<std::pair<int, bool>> checks;
    bool trim_last;
    bool due_last;
  } cases[] = {
      {"hidden since start, not yet long", {{10, false}, {50, false}}, false, false},
      {"hidden since start, a minute on", {{10, false}, {60, false}}, false, true},
      {"a card shown, then the first quiet check trims", {{10, true}, {20, false}}, true, false},
      {"trimmed once per use", {{10, true}, {20, false}, {30, false}}, false, false},
      {"a minute after the card hid", {{10, true}, {20, false}, {70, false}}, false, true},
      {"a card shows again: the wait starts over",
       {{10, true}, {20, false}, {65, true}, {120, false}},
       true,
       false},
      {"a window showing is never due", {{100, true}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageProcessRule rule({}, start);
    PageProcessCheck last;
    for (const auto& [at, visible] : c.checks) {
      last = rule.check(start + seconds(at), visible);
    }
    EXPECT_EQ(last.trim_heap, c.trim_last);
    EXPECT_EQ(last.replacement_due, c.due_last);
  }
}

TEST(PageProcessRuleTest, TheBudgetAndAReplacementRestartTheWait) {
  const Clock::time_point start{};
  PageProcessRule rule({.check_every = seconds(10), .hidden_for = seconds(60), .budget_mb = 48},
                       start);
  // The budget itself is still allowed; only more than it is over.
  EXPECT_FALSE(rule.over_budget(48.0));
  EXPECT_TRUE(rule.over_budget(48.1));
  ASSERT_TRUE(rule.check(start + seconds(60), false).replacement_due);
  // The wait now counts from 60: at 110 only 50 seconds have passed, at 120 the full 60, and
  // reaching the limit exactly is enough.
  rule.replaced(start + seconds(60));
  EXPECT_FALSE(rule.check(start + seconds(110), false).replacement_due);
  EXPECT_TRUE(rule.check(start + seconds(120), false).replacement_due);
}

}  // namespace
}  // namespace tobrin::desktop
