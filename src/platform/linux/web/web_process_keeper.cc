/*
 * Two GLib main-loop sources drive this code, one repeating and one single-shot. Each repeating
 * tick asks the rule what is due, trims the heap if told to, and measures the web processes
 * through /proc before asking the shell to replace them. A loaded page arms the single-shot trim.
 * Both sources and the page-loaded handler hold a bare `this`, so the destructor has to detach
 * them.
 */
#include "platform/linux/web/web_process_keeper.h"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tobrin::platform {
namespace {

constexpr guint trim_delay_ms = 2000;

// For "12 (a b) S 7" the last ')' is at index 7, so parsing starts at index 9 and yields state S
// and parent 7. A process that has ended leaves an empty line and gives 0.
int parent_of(const std::filesystem::path& process) {
  std::ifstream stat(process / "stat");
  std::string line;
  std::getline(stat, line);
  // The command name may hold spaces and parentheses: read after the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 > line.size()) {
    return 0;
  }
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

double private_dirty_mb(const std::filesystem::path& process) {
  std::ifstream rollup(process / "smaps_rollup");
  double kb = 0;
  for (std::string line; std::getline(rollup, line);) {
    std::istringstream fields(line);
    std::string key;
    double value = 0;
    // Lines whose second field is no number fail the extraction and are skipped; "Private_Dirty:
    // 2048 kB" adds 2048, which is 2 MiB in the result.
    if (fields >> key >> value && key == "Private_Dirty:") {
      kb += value;
    }
  }
  return kb / 1024.0;
}

}  // namespace

double web_process_dirty_mb(int parent) {
  double total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    // The kernel cuts command names to 15 characters, hence the shortened spelling. The parent
    // test leaves out web processes that belong to other programs.
    if (command.rfind("WebKitWebProces", 0) == 0 && parent_of(entry.path()) == parent) {
      total += private_dirty_mb(entry.path());
    }
  }
  return total;
}

WebProcessKeeper::WebProcessKeeper(GtkWindowShell& shell, desktop::PageProcessBudget budget)
    : shell_(shell), rule_(budget, std::chrono::steady_clock::now()) {
  shell_.set_page_loaded_handler([this](WindowId window) { on_page_loaded(window); });
  start_timer();
}

WebProcessKeeper::~WebProcessKeeper() {
  shell_.set_page_loaded_handler({});
  for (guint* source : {&timer_, &trim_}) {
    if (*source != 0) {
      g_source_remove(*source);
    }
  }
}

void WebProcessKeeper::set_options(desktop::PageProcessBudget budget) {
  rule_.set_budget(budget);
  start_timer();
}

// A GLib timeout keeps the interval it was created with, so a changed budget needs a new source;
// the countdown starts again from zero.
void WebProcessKeeper::start_timer() {
  if (timer_ != 0) {
    g_source_remove(timer_);
  }
  timer_ = g_timeout_add(
      static_cast<guint>(rule_.budget().check_every.count()),
      [](gpointer data) -> gboolean {
        static_cast<WebProcessKeeper*>(data)->check();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void WebProcessKeeper::check() {
  const auto now = std::chrono::steady_clock::now();
  const auto step = rule_.check(now, shell_.any_window_visible());
  if (step.trim_heap) {
    malloc_trim(0);
  }
  if (!step.replacement_due) {
    return;
  }
  if (shell_.dropped_page_in_use()) {
    return;  // a new settings page would not know of the work under way
  }
  // Walking /proc is the costly test, so it comes after the cheap ones.
  if (!rule_.over_budget(web_process_dirty_mb(static_cast<int>(getpid())))) {
    return;
  }
  if (shell_.replace_web_process()) {
    ++replacements_;
    rule_.replaced(now);
  }
}

void WebProcessKeeper::on_page_loaded(WindowId /*window*/) {
  // Start-up and a replacement leave freed heap behind.
  trim_soon();
}

void WebProcessKeeper::trim_soon() {
  // Loads during the delay share one trim: with loads at 0 s and 1.5 s it runs at about 2 s.
  if (trim_ != 0) {
    return;
  }
  trim_ = g_timeout_add(
      trim_delay_ms,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WebProcessKeeper*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise no
        // later trim could be armed and the destructor would remove a dead id.
        self->trim_ = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace tobrin::platform
