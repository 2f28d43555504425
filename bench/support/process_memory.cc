/*
 * Finds the processes below a root in /proc and adds up their memory. app_pss joins the parts:
 * process_tree gives the pids, process_name serves to filter them, memory_of reads the figures,
 * and the total functions each sum one field. A process may end between these steps; its files
 * then read as empty, which yields an empty name or zeros.
 */
#include "bench/support/process_memory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tobrin::bench {

// Takes one snapshot of the parent of each process, then walks down from root breadth first.
std::vector<int> process_tree(int root) {
  std::map<int, int> parents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold spaces and parentheses: read after the last ')'.
    const auto close = line.rfind(')');
    // A process that ended after it was listed gives an empty line and is skipped here.
    if (close == std::string::npos || close + 2 > line.size()) {
      continue;
    }
    // Skips the parenthesis and the space after it: 42 (a) b) S 7 leaves S 7, so parent is 7.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  std::vector<int> tree{root};
  // Loop by index, since push_back grows the vector being walked and may move its storage.
  for (std::size_t index = 0; index < tree.size(); ++index) {
    for (const auto& [pid, parent] : parents) {
      if (parent == tree[index]) {
        tree.push_back(pid);
      }
    }
  }
  return tree;
}

std::string process_name(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

ProcessMemory memory_of(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  ProcessMemory memory;
  // The first line names the range; the rest are "Key: <kB> kB".
  for (std::string line; std::getline(rollup, line);) {
    std::istringstream fields(line);
    std::string key;
    double kb = 0;
    // The range line is dropped here because its second field is not a number.
    if (!(fields >> key >> kb)) {
      continue;
    }
    if (key == "Pss:") {
      memory.pss_mb = kb / 1024.0;
    } else if (key == "Rss:") {
      memory.rss_mb = kb / 1024.0;
    } else if (key == "Private_Clean:") {
      // USS is the sum of both private kinds: 1024 kB clean and 2048 kB dirty give 3 MB, 2 of them
      // dirty.
      memory.uss_mb += kb / 1024.0;
    } else if (key == "Private_Dirty:") {
      memory.uss_mb += kb / 1024.0;
      memory.private_dirty_mb = kb / 1024.0;
    }
  }
  return memory;
}

double pss_mb(int pid) {
  return memory_of(pid).pss_mb;
}

std::vector<ProcessPss> app_pss(int root) {
  std::vector<ProcessPss> parts;
  for (const int pid : process_tree(root)) {
    std::string name = process_name(pid);
    // rfind at position 0 is a prefix test; the root is kept whatever its name.
    if (pid != root && name.rfind("WebKit", 0) != 0) {
      continue;  // the benchmark's own helpers (service, test window, ...)
    }
    const ProcessMemory memory = memory_of(pid);
    parts.push_back({.pid = pid,
                     .name = std::move(name),
                     .mb = memory.pss_mb,
                     .uss_mb = memory.uss_mb,
                     .dirty_mb = memory.private_dirty_mb});
  }
  return parts;
}

double total_mb(const std::vector<ProcessPss>& parts) {
  double total = 0;
  for (const auto& part : parts) {
    total += part.mb;
  }
  return total;
}

double total_uss_mb(const std::vector<ProcessPss>& parts) {
  double total = 0;
  for (const auto& part : parts) {
    total += part.uss_mb;
  }
  return total;
}

double total_dirty_mb(const std::vector<ProcessPss>& parts) {
  double total = 0;
  for (const auto& part : parts) {
    total += part.dirty_mb;
  }
  return total;
}

}  // namespace tobrin::bench
