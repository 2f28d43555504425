/*
 * Judges each check by when a window was last seen visible: one heap trim after use, and a
 * replacement once the hidden time is reached.
 */
#include "core/desktop/page_process_rule.h"

namespace tobrin::desktop {

PageProcessCheck PageProcessRule::check(Clock::time_point now, bool any_window_visible) {
  if (any_window_visible) {
    last_seen_visible_ = now;
    used_since_trim_ = true;
    return {};
  }
  PageProcessCheck step;
  step.trim_heap = used_since_trim_;
  used_since_trim_ = false;
  // Stays due on later checks until a window is seen or replaced() restarts the count.
  step.replacement_due = now - last_seen_visible_ >= budget_.hidden_for;
  return step;
}

}  // namespace tobrin::desktop
