// Process start -> shortcut grabbed, -> tray icon ready and -> pages ready,
// for the program linked and built exactly as `tobrin` (startup_child), each
// run in a fresh process.
#pragma once

namespace tobrin::bench {

// `runs` starts of `child` (startup_child: it prints "<step> <ns>" lines in
// steady-clock nanoseconds, then ends); prints the first start (settings
// window shown) and the median of the later starts (saved session, no
// window), and where the saved-session starts spent their time. The session
// must already be stored. `argument`, when given, is the child's one argument.
void report_startup(const char* child, int runs, const char* argument = nullptr);

}  // namespace tobrin::bench
