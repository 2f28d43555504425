/*
 * Implements the capture's clock with the standard steady clock and a sleep that blocks the
 * calling thread.
 */
#include "core/capture/wait_clock.h"

#include <thread>

namespace tobrin::capture {

std::chrono::steady_clock::time_point SteadyWaitClock::now() {
  return std::chrono::steady_clock::now();
}

void SteadyWaitClock::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace tobrin::capture
