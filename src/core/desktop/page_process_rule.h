// When the process that draws the pages is replaced: a program that runs all
// day keeps small. The web engine keeps some memory per card that no page
// setting gives back, so once every window has been hidden for a while and
// that process is over a budget, the pages load again in a new one. Freed
// heap of the program's own is handed back after bursts of work.
#pragma once

#include <chrono>

namespace tobrin::desktop {

struct PageProcessBudget {
  std::chrono::milliseconds check_every = std::chrono::seconds(10);
  // How long every window must have been hidden before a replacement.
  std::chrono::milliseconds hidden_for = std::chrono::seconds(60);
  // Private dirty memory of the page process above which it is replaced;
  // about 1.5 times what it holds after start-up.
  double budget_mb = 48;
};

// What one periodic check should do.
struct PageProcessCheck {
  // A card or the panel was in use since the last quiet check.
  bool trim_heap = false;
  // Every window has been hidden long enough: measure the process and
  // replace it when over_budget() says so, unless the settings page is busy.
  bool replacement_due = false;
};

class PageProcessRule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PageProcessRule(PageProcessBudget budget, Clock::time_point start)
      : budget_(budget), last_seen_visible_(start) {}

  PageProcessCheck check(Clock::time_point now, bool any_window_visible);
  bool over_budget(double dirty_mb) const { return dirty_mb > budget_.budget_mb; }
  // Not again before the next quiet spell.
  void replaced(Clock::time_point now) { last_seen_visible_ = now; }

  const PageProcessBudget& budget() const { return budget_; }
  void set_budget(PageProcessBudget budget) { budget_ = budget; }

 private:
  PageProcessBudget budget_;
  Clock::time_point last_seen_visible_;
  bool used_since_trim_ = false;
};

}  // namespace tobrin::desktop
