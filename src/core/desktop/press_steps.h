// When each step of one press happened inside the program, for the card
// benchmark's breakdown. Nothing is noted unless a log is attached to the
// App (a development build, when a benchmark asks for it), so a user's
// press costs one pointer read per step.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace tobrin::desktop {

class App;

// In the order a press goes through them; a services entry or a typed word
// begins at card_presented.
enum class PressStep : std::size_t {
  key_event,         // the shortcut's handler ran (main thread)
  capture_started,   // the capture thread began
  selection_read,    // the readers answered (with or without text)
  card_presented,    // the main thread began placing the card
  card_shown,        // show and focus asked of the window
  page_told,         // popup:open handed to the page
  capture_answered,  // the page's `state` answered with the capture
  lookup_sent,       // the card job's request handed to the service client
  answer_received,   // the service's answer to it arrived
};
inline constexpr std::size_t press_step_count =
    static_cast<std::size_t>(PressStep::answer_received) + 1;

std::string_view press_step_name(PressStep step);

// The moments of one press. The first note of a step counts: a page that
// asks `state` twice, or a second capture after a press that came during
// the first, does not move it.
class PressTimeline {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void note(PressStep step, TimePoint at);
  std::optional<TimePoint> at(PressStep step) const;

  struct Offset {
    PressStep step;
    double ms = 0;  // after the origin
  };
  // The steps noted, in their order, as milliseconds after `origin`.
  std::vector<Offset> since(TimePoint origin) const;

 private:
  std::array<std::optional<TimePoint>, press_step_count> moments_{};
};

// A timeline filled from several threads (main, capture, io).
class PressStepLog {
 public:
  void note(PressStep step, PressTimeline::TimePoint at);
  PressTimeline take();  // and begins an empty one

 private:
  mutable std::mutex mutex_;
  PressTimeline timeline_;
};

// Notes `step` at the App's clock when a log is attached to it.
void note_press_step(App& app, PressStep step);

}  // namespace tobrin::desktop
