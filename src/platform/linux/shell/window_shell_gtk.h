// The window layer on GTK3: the three windows, each holding a web view of
// one page (the page host fills them); the displays and pointer from GDK;
// focus handed back through the X11 window manager; the main loop and its
// end. How each window lives comes in with the options (window_rules).
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/command_surface.h"
#include "core/desktop/window_rules.h"
#include "core/ports/window_shell.h"
#include "core/util/thread_checker.h"
#include "platform/linux/base/embedded_files.h"
#include "platform/linux/shell/page_host.h"
#include "platform/linux/shell/page_views.h"
#include "platform/linux/shell/window_specs.h"
#include "platform/linux/x11/focus_x11.h"

namespace tobrin::platform {

using ports::WindowEvent;
using ports::WindowId;
using WindowEventHandler = std::function<void(WindowId window, WindowEvent event)>;

struct GtkWindowShellOptions {
  EmbeddedFiles pages;
  // Makes the web views' maker when the first view is wanted; an error
  // leaves the windows empty and goes to on_page_views_failed.
  PageViewsMaker make_page_views;
  std::function<void(const std::string& error)> on_page_views_failed;
  // Web inspector and the developer context menu items.
  bool developer_extras = false;
  // How each window lives (desktop::window_rules); null: every window is
  // made at start with its page, kept, and off the taskbar.
  std::function<desktop::WindowRules(WindowId window)> window_rules;
  // Window events of all windows (close requests are always refused by the
  // shell; what follows them is the handler's business).
  WindowEventHandler on_window_event;
  // For a window that takes the press time: the X server time of the key
  // press that asked for it, given the server's time now, when known.
  // Window managers give the focus to a window presented with it.
  std::function<std::optional<std::uint32_t>(std::uint32_t now)> press_time;
  // False in a Wayland session: XWayland sees the pointer only over X11
  // windows, so what it reports is stale.
  bool pointer_readable = true;
  // Given how long the window dropped when hidden (window_rules) has
  // been hidden, how much longer its page is kept (zero: drop it now);
  // asked when it hides and again after each answer. Null: never dropped.
  std::function<std::chrono::milliseconds(std::chrono::milliseconds hidden_for)>
      dropped_page_time_left;
  // Whether that page has work under way that a new page would not know
  // of. Null: none.
  std::function<bool()> dropped_page_in_use;
};

class GtkWindowShell final : public ports::WindowShell {
 public:
  // Declares the windows made at start; gtk_init() must have run. The web
  // views are made once the main loop runs (an idle source), so that the
  // tray and the shortcut come first, or earlier when a window is asked for.
  explicit GtkWindowShell(GtkWindowShellOptions options);
  ~GtkWindowShell() override;
  GtkWindowShell(const GtkWindowShell&) = delete;
  GtkWindowShell& operator=(const GtkWindowShell&) = delete;
  GtkWindowShell(GtkWindowShell&&) = delete;
  GtkWindowShell& operator=(GtkWindowShell&&) = delete;

  // The hidden panel window, declared by the setup step.
  ports::WindowResult create_panel_window();

  // Makes now the web views the idle source would make (and with the first
  // one, the views' maker).
  void create_pending_windows();
  // Whether the window's page is ready (its scripts listen for events); an
  // event sent before that is kept until then.
  bool page_loaded(WindowId window) const;
  // Makes the views again, so that the web process they shared ends and
  // their pages load in a new one; windows must be hidden (they are made
  // anew). Answers false when no view exists yet.
  bool replace_web_process();
  // Calls `done` each time a page has become ready.
  void set_page_loaded_handler(std::function<void(WindowId window)> done);
  // Whether any window is shown.
  bool any_window_visible() const;
  // Whether the page dropped when hidden is made and has work under way
  // (then it must not be made anew).
  bool dropped_page_in_use() const;

  // Where page calls go; null (the start) refuses every call with "error".
  void set_command_surface(commands::CommandSurface* surface);
  void set_window_event_handler(WindowEventHandler handler);

  // Runs the main loop until request_exit(); answers the requested status.
  int run();

  // Runs `script` in the top frame of every window's page (main thread).
  void evaluate_in_every_page(const std::string& script);
  // Tells every page, now and at each later load, the desktop's style
  // ("light" or "dark"); until then the pages follow the web view's own.
  void set_color_scheme(std::string_view scheme);

  GtkWindow* gtk_window(WindowId window);
  // Runs `task` on the main thread once the window's page is ready (at once
  // when it is); nothing for a window not declared.
  void when_page_loaded(WindowId window, std::function<void()> task);
  // The window's web view widget, made now if it was not yet; null for a
  // window not declared or when no view can be made.
  GtkWidget* page_widget(WindowId window);

  bool has_window(WindowId window) override;
  ports::WindowResult show(WindowId window) override;
  ports::WindowResult hide(WindowId window) override;
  ports::WindowResult restore(WindowId window) override;
  ports::WindowResult focus(WindowId window) override;
  tl::expected<bool, std::string> is_visible(WindowId window) override;
  tl::expected<geometry::Point, std::string> position(WindowId window) override;
  tl::expected<geometry::Size, std::string> size(WindowId window) override;
  ports::WindowResult set_size(WindowId window, geometry::Size size) override;
  ports::WindowResult set_position(WindowId window, geometry::Point position) override;
  std::vector<geometry::PixelDisplay> displays() override;
  std::optional<geometry::PixelPoint> pointer_position() override;
  std::optional<double> main_display_scale() override;
  void set_regular_mode(bool regular) override;
  void hide_application() override;
  void run_on_main(std::function<void()> task) override;
  void request_exit(int status) override;

 private:
  struct ShellWindow;

  desktop::WindowRules rules(WindowId window) const;
  void declare_window(const WindowSpec& spec);
  // The window, and its web view unless the main loop has not run yet.
  ports::WindowResult create_window(ShellWindow& record);
  ports::WindowResult create_toplevel(ShellWindow& record);
  void drop_window(ShellWindow& record);
  ShellWindow* find(WindowId window) const;
  // The window, made when it was only declared.
  tl::expected<ShellWindow*, std::string> require(WindowId window);
  std::vector<GdkWindow*> own_windows() const;
  std::uint32_t focus_time(const ShellWindow& window) const;
  void on_window_event(WindowId window, WindowEvent event) const;

  GtkWindowShellOptions options_;
  std::unique_ptr<PageHost> pages_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  FocusReturn focus_return_;
  guint create_source_ = 0;
  bool views_allowed_ = false;
  std::optional<bool> regular_mode_;
  util::ThreadChecker main_thread_;
  std::shared_ptr<std::atomic<bool>> loop_ended_;
  int exit_status_ = 0;
  bool exit_requested_ = false;
  bool running_ = false;
};

}  // namespace tobrin::platform
