// Keeps a program that runs all day small: WebKit's web process keeps some
// memory per card that no page setting gives back, so once every window has
// been hidden for a while and that process is over a budget it is replaced
// (the pages load again in a new one). Memory the program's own process
// freed is handed back to the system after bursts of work.
#pragma once

#include <glib.h>

#include <chrono>

#include "platform/linux/shell/window_shell_gtk.h"

namespace tobrin::platform {

struct WebProcessKeeperOptions {
  std::chrono::milliseconds check_every = std::chrono::seconds(10);
  // How long every window must have been hidden before a replacement.
  std::chrono::milliseconds hidden_for = std::chrono::seconds(60);
  // Private dirty memory of the web process above which it is replaced;
  // about 1.5 times what it holds after start-up.
  double budget_mb = 48;
};

// Private dirty memory (MiB) of the program's web processes: the children
// of `parent` named WebKitWebProcess. Zero when there is none.
double web_process_dirty_mb(int parent);

class WebProcessKeeper {
 public:
  // `shell` must outlive this object; checks start with the main loop.
  explicit WebProcessKeeper(GtkWindowShell& shell, WebProcessKeeperOptions options = {});
  ~WebProcessKeeper();
  WebProcessKeeper(const WebProcessKeeper&) = delete;
  WebProcessKeeper& operator=(const WebProcessKeeper&) = delete;
  WebProcessKeeper(WebProcessKeeper&&) = delete;
  WebProcessKeeper& operator=(WebProcessKeeper&&) = delete;

  void set_options(WebProcessKeeperOptions options);
  int replacements() const { return replacements_; }

 private:
  void start_timer();
  void check();
  void on_page_loaded(WindowId window);
  void trim_soon();

  GtkWindowShell& shell_;
  WebProcessKeeperOptions options_;
  guint timer_ = 0;
  guint trim_ = 0;
  std::chrono::steady_clock::time_point last_seen_visible_;
  int replacements_ = 0;
  bool used_since_trim_ = false;
};

}  // namespace tobrin::platform
