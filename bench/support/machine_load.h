// The machine's load, printed beside every figure: benchmarks on a shared
// machine mean little without it.
#pragma once

#include <string>

namespace tobrin::bench {

// The 1, 5 and 15 minute load averages as /proc/loadavg gives them.
std::string load_average();

}  // namespace tobrin::bench
