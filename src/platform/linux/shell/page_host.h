// The pages in the shell's windows: the maker of web views (asked once, with
// the first view wanted), each window's view, whether its page is ready, the
// scripts and tasks kept for a page that is not ready yet, and when the page
// of a window that is let go while hidden goes. The shell makes and destroys
// the windows; the host only fills them.
#pragma once

#include <gtk/gtk.h>
#include <tl/expected.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/command_surface.h"
#include "core/ports/window_shell.h"
#include "platform/linux/base/embedded_files.h"
#include "platform/linux/shell/page_views.h"
#include "platform/linux/shell/window_specs.h"

namespace tobrin::platform {

struct PageHostOptions {
  EmbeddedFiles pages;
  // Makes the web views' maker when the first view is wanted; its error is
  // reported once to on_page_views_failed, and no view is made after it.
  PageViewsMaker make_page_views;
  std::function<void(const std::string& error)> on_page_views_failed;
  bool developer_extras = false;
  // Given how long a window let go while hidden has been hidden, how much
  // longer its page is kept (zero: drop it now); asked when it hides and
  // again after each answer. Null: never dropped.
  std::function<std::chrono::milliseconds(std::chrono::milliseconds hidden_for)> page_time_left;
  // Drops the window and its page (the shell's part: the window goes too),
  // once it is still hidden when its time has run out.
  std::function<void(ports::WindowId window)> drop_window;
  // Whether the window is shown again, or is not made: nothing to drop.
  std::function<bool(ports::WindowId window)> nothing_to_drop;
};

class PageHost {
 public:
  explicit PageHost(PageHostOptions options, MainThreadPoster post_to_main);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;
  PageHost(PageHost&&) = delete;
  PageHost& operator=(PageHost&&) = delete;

  // Where page calls go; null refuses every call with "error".
  void set_command_surface(commands::CommandSurface* surface);
  // Calls `done` each time a page has become ready.
  void set_page_loaded_handler(std::function<void(ports::WindowId window)> done);

  // Makes the view of `spec`'s window inside `window` and starts loading its
  // page; the view joins the web process of the views that exist.
  ports::WindowResult make_view(const WindowSpec& spec, GtkWindow* window);
  // Drops the window's view before its window goes; answers the scripts
  // kept for its page, which the next page may be given.
  std::vector<std::string> drop_view(ports::WindowId window);
  bool has_view(ports::WindowId window) const;
  GtkWidget* view_widget(ports::WindowId window) const;
  // The maker of views could not be made: no view will be.
  bool failed() const { return error_.has_value(); }
  // Views made after this start in a new web process.
  void renew_context();

  // Whether the window's page is ready (its scripts listen for events).
  bool loaded(ports::WindowId window) const;
  // Runs `task` once the window's page is ready (at once when it is).
  void when_loaded(ports::WindowId window, std::function<void()> task);
  // Runs `script` in the window's page, or keeps it until the page is ready.
  void send(ports::WindowId window, const std::string& script);
  // Tells every page, now and at each later load, the desktop's style.
  void set_color_scheme(std::string_view scheme);

  // The window, let go when hidden, was hidden: its page goes once
  // page_time_left says so.
  void page_hidden(ports::WindowId window);

 private:
  struct Page;
  class SurfaceSlot;

  Page& page(ports::WindowId window);
  const Page& page(ports::WindowId window) const;
  tl::expected<PageViews*, std::string> page_views();
  void on_ready(Page& page);
  static void schedule_drop(Page& page, std::chrono::milliseconds after);
  void check_drop(Page& page) const;

  PageHostOptions options_;
  MainThreadPoster post_to_main_;
  std::unique_ptr<SurfaceSlot> surface_;
  std::unique_ptr<PageViews> views_;
  std::optional<std::string> error_;
  std::array<std::unique_ptr<Page>, ports::every_window.size()> pages_;
  std::function<void(ports::WindowId)> on_page_loaded_;
  std::string color_scheme_;
};

}  // namespace tobrin::platform
