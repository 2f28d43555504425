// Memory of a process tree as the kernel accounts it: proportional set size
// (PSS) from /proc/<pid>/smaps_rollup, so pages shared between the app and
// its WebKit processes are counted once in the sum.
#pragma once

#include <string>
#include <vector>

namespace tobrin::bench {

// `root` and all its descendants, root first.
std::vector<int> process_tree(int root);

// The process's command name ("WebKitWebProcess"); empty when it is gone.
std::string process_name(int pid);

// PSS in MB (MiB); 0 when the process is gone.
double pss_mb(int pid);

// PSS counts a shared page in part, divided among every process on the
// machine that maps it, so it moves when other programs map the same
// libraries (and so do USS's clean pages, which turn shared). Private dirty
// pages (heaps, JavaScript, buffers) are the program's own whatever else
// runs: the figure to watch for growth.
struct ProcessMemory {
  double pss_mb = 0;
  double uss_mb = 0;
  double private_dirty_mb = 0;
  double rss_mb = 0;
};
ProcessMemory memory_of(int pid);

struct ProcessPss {
  int pid = 0;
  std::string name;
  double mb = 0;        // PSS
  double uss_mb = 0;    // private pages
  double dirty_mb = 0;  // private dirty pages
};

// The part of `root`'s tree that belongs to the app: the root itself and
// its WebKit helper processes (web, network, GPU), at any depth.
std::vector<ProcessPss> app_pss(int root);

double total_mb(const std::vector<ProcessPss>& parts);
double total_uss_mb(const std::vector<ProcessPss>& parts);
double total_dirty_mb(const std::vector<ProcessPss>& parts);

}  // namespace tobrin::bench
