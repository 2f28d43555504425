#include "core/desktop/press_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tobrin::desktop {
namespace {

using std::chrono::milliseconds;
using Step = PressStep;

const PressTimeline::TimePoint origin{std::chrono::hours(2)};

std::vector<std::pair<Step, double>> offsets(const PressTimeline& timeline) {
  std::vector<std::pair<Step, double>> out;
  for (const auto& offset : timeline.since(origin)) {
    out.emplace_back(offset.step, offset.ms);
  }
  return out;
}

// A page that asks `state` again, or a second capture after a press that
// came during the first, must not move the moment already noted.
TEST(PressTimelineTest, TheFirstNoteOfAStepCounts) {
  PressTimeline timeline;
  timeline.note(Step::capture_answered, origin + milliseconds(5));
  timeline.note(Step::capture_answered, origin + milliseconds(9));
  timeline.note(Step::capture_answered, origin + milliseconds(1));
  EXPECT_EQ(timeline.at(Step::capture_answered), origin + milliseconds(5));
  EXPECT_FALSE(timeline.at(Step::lookup_sent));
}

// Threads note out of order (the io thread's answer may come before the
// main thread's page_told is noted); the steps come back in press order,
// the missing ones left out (a services entry has no key event).
TEST(PressTimelineTest, StepsComeInPressOrderWithTheMissingLeftOut) {
  PressTimeline timeline;
  timeline.note(Step::answer_received, origin + milliseconds(40));
  timeline.note(Step::card_presented, origin + milliseconds(2));
  timeline.note(Step::page_told, origin + milliseconds(7));
  timeline.note(Step::lookup_sent, origin + milliseconds(12));
  const std::vector<std::pair<Step, double>> expected = {{Step::card_presented, 2.0},
                                                         {Step::page_told, 7.0},
                                                         {Step::lookup_sent, 12.0},
                                                         {Step::answer_received, 40.0}};
  EXPECT_EQ(offsets(timeline), expected);
}

TEST(PressStepLogTest, TakeHandsOverThePressAndBeginsAnEmptyOne) {
  PressStepLog log;
  log.note(Step::key_event, origin + milliseconds(1));
  log.note(Step::key_event, origin + milliseconds(3));
  const PressTimeline first = log.take();
  EXPECT_EQ(first.at(Step::key_event), origin + milliseconds(1));
  log.note(Step::key_event, origin + milliseconds(8));
  EXPECT_EQ(log.take().at(Step::key_event), origin + milliseconds(8));
  EXPECT_TRUE(log.take().since(origin).empty());
}

}  // namespace
}  // namespace tobrin::desktop
