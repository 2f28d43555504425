/*
 * Reads the first three fields of /proc/loadavg as text; an unreadable file gives just two spaces.
 */
#include "bench/support/machine_load.h"

#include <fstream>

namespace tobrin::bench {

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  std::string five;
  std::string fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace tobrin::bench
