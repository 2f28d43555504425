#include "bench/support/process_memory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tobrin::bench {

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
    if (close == std::string::npos || close + 2 > line.size()) {
      continue;
    }
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  std::vector<int> tree{root};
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

double pss_mb(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  while (rollup >> key) {
    if (key == "Pss:") {
      double kb = 0;
      rollup >> kb;
      return kb / 1024.0;
    }
    rollup.ignore(1 << 16, '\n');
  }
  return 0;
}

std::vector<ProcessPss> app_pss(int root) {
  std::vector<ProcessPss> parts;
  for (const int pid : process_tree(root)) {
    std::string name = process_name(pid);
    if (pid != root && name.rfind("WebKit", 0) != 0) {
      continue;  // the benchmark's own helpers (service, test window, ...)
    }
    parts.push_back({.pid = pid, .name = std::move(name), .mb = pss_mb(pid)});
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

}  // namespace tobrin::bench
