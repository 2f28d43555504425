// Process start -> shortcut grabbed, -> tray icon ready and -> pages ready, for the program built
// exactly as `tobrin` builds itself, each run in a fresh process.
#pragma once

#include "platform/linux/embedded_files.h"

namespace tobrin::bench {

inline constexpr const char* startup_run_flag = "--startup-run";

// The child: builds and starts the program, prints "shortcut <ns>" when the
// X server holds the shortcut's grab (another client's grab of it is
// refused), "tray <ns>" when the tray icon is embedded in the XEmbed tray and
// "pages <ns>" when the pages loaded at start (card, panel, and the settings
// when shown) have finished loading (their scripts ran and listen for
// events), in steady-clock nanoseconds, with the moments of the steps before
// ("main", "gtk", "built", "started"), then ends.
int startup_run(platform::EmbeddedFiles pages);

// The parent: `runs` children of `self`; prints the first start (settings
// window shown) and the median of the later starts (saved session, no
// window), and where the saved-session starts spent their time. The session
// must already be stored.
void report_startup(const char* self, int runs);

}  // namespace tobrin::bench
