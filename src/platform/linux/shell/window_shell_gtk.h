// The window layer on GTK3: the three windows, each holding a web view of
// one page (made by PageViews); the displays and pointer from GDK; focus
// handed back through the X11 window manager; the main loop and its end.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/command_surface.h"
#include "core/ports/window_shell.h"
#include "core/util/thread_checker.h"
#include "platform/linux/base/embedded_files.h"
#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/shell/page_views.h"
#include "platform/linux/shell/window_specs.h"
#include "platform/linux/x11/focus_x11.h"

namespace tobrin::platform {

using ports::WindowEvent;
using WindowEventHandler = std::function<void(std::string_view label, WindowEvent event)>;

struct GtkWindowShellOptions {
  EmbeddedFiles pages;
  // Makes the web views' maker when the first view is wanted; an error
  // leaves the windows empty and goes to on_page_views_failed.
  PageViewsMaker make_page_views;
  std::function<void(const std::string& error)> on_page_views_failed;
  // Web inspector and the developer context menu items.
  bool developer_extras = false;
  // Window events of all windows (close requests are always refused by the
  // shell; what follows them is the handler's business).
  WindowEventHandler on_window_event;
  // The X server time of the key press that asked for the card, when known:
  // window managers give the focus to a window presented with it.
  std::function<std::optional<std::uint32_t>()> popup_user_time;
  // False in a Wayland session: XWayland sees the pointer only over X11
  // windows, so what it reports is stale.
  bool pointer_readable = true;
  // The settings page is loaded when its window is first shown instead of
  // with the others.
  bool settings_on_demand = true;
  // Given how long the settings window has been hidden, how much longer its
  // page is kept (zero: drop it now); asked when it hides and again after
  // each answer. Null: never dropped.
  std::function<std::chrono::milliseconds(std::chrono::milliseconds hidden_for)>
      settings_page_time_left;
  // Whether the settings page has work under way that a new page would not
  // know of. Null: none.
  std::function<bool()> settings_page_in_use;
};

class GtkWindowShell final : public ports::WindowShell {
 public:
  // Declares the popup and settings windows; gtk_init() must have run. The
  // web views are made once the main loop runs (an idle source), so that the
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
  bool page_loaded(std::string_view label) const;
  // Makes the views again, so that the web process they shared ends and
  // their pages load in a new one; windows must be hidden (they are made
  // anew). Answers false when no view exists yet.
  bool replace_web_process();
  // Calls `done` each time a page has become ready.
  void set_page_loaded_handler(std::function<void(std::string_view label)> done);
  // Whether any window is shown.
  bool any_window_visible() const;
  // Whether the settings page is made and has work under way (then it must
  // not be made anew).
  bool settings_page_in_use() const;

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

  GtkWindow* gtk_window(std::string_view label);
  // Runs `task` on the main thread once the window's page is ready (at once
  // when it is); nothing for an unknown label.
  void when_page_loaded(std::string_view label, std::function<void()> task);
  // The window's web view widget, made now if it was not yet; null for an
  // unknown label or when no view can be made.
  GtkWidget* page_widget(std::string_view label);

  bool has_window(std::string_view label) override;
  ports::WindowResult show(std::string_view label) override;
  ports::WindowResult hide(std::string_view label) override;
  ports::WindowResult restore(std::string_view label) override;
  ports::WindowResult focus(std::string_view label) override;
  tl::expected<bool, std::string> is_visible(std::string_view label) override;
  tl::expected<geometry::Point, std::string> position(std::string_view label) override;
  tl::expected<geometry::Size, std::string> size(std::string_view label) override;
  ports::WindowResult set_size(std::string_view label, geometry::Size size) override;
  ports::WindowResult set_position(std::string_view label, geometry::Point position) override;
  std::vector<geometry::PixelDisplay> displays() override;
  std::optional<geometry::PixelPoint> pointer_position() override;
  std::optional<double> main_display_scale() override;
  void set_regular_mode(bool regular) override;
  void hide_application() override;
  void run_on_main(std::function<void()> task) override;
  void request_exit(int status) override;

 private:
  struct ShellWindow;
  class SurfaceSlot;

  void declare_window(const WindowSpec& spec);
  // The window, and its web view unless the main loop has not run yet.
  ports::WindowResult create_window(ShellWindow& record);
  ports::WindowResult create_toplevel(ShellWindow& record);
  ports::WindowResult create_view(ShellWindow& record);
  tl::expected<PageViews*, std::string> page_views();
  static void drop_window(ShellWindow& record);
  // Asks again after `after` whether the hidden settings page may go.
  void schedule_settings_drop(std::chrono::milliseconds after);
  void check_settings_drop();
  void on_page_loaded(ShellWindow& record);
  ShellWindow* find(std::string_view label) const;
  // The window, made when it was only declared.
  tl::expected<ShellWindow*, std::string> require(std::string_view label);
  bool is_own_x_window(XWindowId id) const;
  void remember_previous_active_window();
  std::uint32_t focus_time(const ShellWindow& window) const;
  void on_window_event(std::string_view label, WindowEvent event) const;

  GtkWindowShellOptions options_;
  std::unique_ptr<SurfaceSlot> surface_;
  MainThreadPoster post_to_main_;
  std::unique_ptr<PageViews> page_views_;
  std::optional<std::string> page_views_error_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::function<void(std::string_view)> on_page_loaded_;
  guint create_source_ = 0;
  bool views_allowed_ = false;
  guint drop_settings_source_ = 0;
  std::chrono::steady_clock::time_point settings_hidden_at_;
  std::optional<bool> regular_mode_;
  std::string color_scheme_;
  std::optional<XWindowId> previous_active_;
  util::ThreadChecker main_thread_;
  std::shared_ptr<std::atomic<bool>> loop_ended_;
  int exit_status_ = 0;
  bool exit_requested_ = false;
  bool running_ = false;
};

}  // namespace tobrin::platform
