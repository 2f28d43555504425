// Carries out desktop::PageProcessRule for WebKit: measures the private
// dirty memory of the web processes, replaces them through the shell, and
// hands the program's own freed heap back with malloc_trim.
#pragma once

#include <glib.h>

#include <chrono>

#include "core/desktop/page_process_rule.h"
#include "platform/linux/shell/window_shell_gtk.h"

namespace tobrin::platform {

// Private dirty memory (MiB) of the program's web processes: the children
// of `parent` named WebKitWebProcess. Zero when there is none.
double web_process_dirty_mb(int parent);

class WebProcessKeeper {
 public:
  // `shell` must outlive this object; checks start with the main loop.
  WebProcessKeeper(GtkWindowShell& shell, desktop::PageProcessBudget budget);
  ~WebProcessKeeper();
  WebProcessKeeper(const WebProcessKeeper&) = delete;
  WebProcessKeeper& operator=(const WebProcessKeeper&) = delete;
  WebProcessKeeper(WebProcessKeeper&&) = delete;
  WebProcessKeeper& operator=(WebProcessKeeper&&) = delete;

  void set_options(desktop::PageProcessBudget budget);
  int replacements() const { return replacements_; }

 private:
  void start_timer();
  void check();
  void on_page_loaded(WindowId window);
  void trim_soon();

  GtkWindowShell& shell_;
  desktop::PageProcessRule rule_;
  guint timer_ = 0;
  guint trim_ = 0;
  int replacements_ = 0;
};

}  // namespace tobrin::platform
