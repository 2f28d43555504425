// Running the program's GTK main loop from a benchmark.
#pragma once

#include <chrono>
#include <functional>

namespace tobrin::bench {

// Runs the default main context until `done` or the limit; answers `done()`.
// A short timer wakes the loop to check the condition; times measured are
// taken inside the callbacks, not here.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

void spin_for(std::chrono::milliseconds time);

}  // namespace tobrin::bench
