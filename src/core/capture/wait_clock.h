// Monotonic time and plain sleeps, behind an interface so the polling loops
// of the capture can be tested without waiting.
#pragma once

#include <chrono>

namespace tobrin::capture {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SteadyWaitClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace tobrin::capture
