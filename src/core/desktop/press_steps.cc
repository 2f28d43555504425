/*
 * Keeps the moments of a press and turns them into offsets. note_press_step stamps a step with the
 * App's clock and hands it to the attached PressStepLog, whose mutex guards one PressTimeline;
 * take gives that timeline out, and since converts it to milliseconds.
 */
#include "core/desktop/press_steps.h"

#include "core/desktop/app.h"

namespace tobrin::desktop {

std::string_view press_step_name(PressStep step) {
  switch (step) {
    case PressStep::key_event:
      return "key event";
    case PressStep::capture_started:
      return "capture thread starts";
    case PressStep::selection_read:
      return "selection read";
    case PressStep::card_presented:
      return "present_card";
    case PressStep::card_shown:
      return "card shown";
    case PressStep::page_told:
      return "popup:open sent";
    case PressStep::capture_answered:
      return "page has the capture";
    case PressStep::lookup_sent:
      return "lookup sent";
    case PressStep::answer_received:
      return "answer received";
  }
  return "?";
}

void PressTimeline::note(PressStep step, TimePoint at) {
  // The enumerator's value is the slot, so press_step_count must follow the last enumerator; at()
  // throws for a step beyond the array.
  auto& moment = moments_.at(static_cast<std::size_t>(step));
  if (!moment) {
    moment = at;
  }
}

std::optional<PressTimeline::TimePoint> PressTimeline::at(PressStep step) const {
  return moments_.at(static_cast<std::size_t>(step));
}

std::vector<PressTimeline::Offset> PressTimeline::since(TimePoint origin) const {
  std::vector<Offset> offsets;
  for (std::size_t i = 0; i < moments_.size(); ++i) {
    if (const auto& moment = moments_.at(i)) {
      // A moment before the origin gives a negative offset: origin 10 ms, moment 7 ms, offset -3.
      offsets.push_back({static_cast<PressStep>(i),
                         std::chrono::duration<double, std::milli>(*moment - origin).count()});
    }
  }
  return offsets;
}

void PressStepLog::note(PressStep step, PressTimeline::TimePoint at) {
  const std::lock_guard lock(mutex_);
  timeline_.note(step, at);
}

PressTimeline PressStepLog::take() {
  const std::lock_guard lock(mutex_);
  // Copy and reset share one lock, so a concurrent note lands in either the taken timeline or the
  // next.
  PressTimeline taken = timeline_;
  timeline_ = PressTimeline();
  return taken;
}

void note_press_step(App& app, PressStep step) {
  if (PressStepLog* log = app.press_steps.load(std::memory_order_acquire)) {
    log->note(step, app.now());
  }
}

}  // namespace tobrin::desktop
