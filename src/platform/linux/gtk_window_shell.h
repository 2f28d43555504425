// The window layer on GTK3 and WebKitGTK: the three windows, each holding a
// web view of one page; the displays and pointer from GDK; focus handed back
// through the X11 window manager; the main loop and its end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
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
#include "platform/linux/embedded_files.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/page_bridge.h"
#include "platform/linux/window_specs.h"
#include "platform/linux/x11_focus.h"

namespace tobrin::platform {

enum class WindowEvent { close_requested, focus_gained, focus_lost };
using WindowEventHandler = std::function<void(std::string_view label, WindowEvent event)>;

struct GtkWindowShellOptions {
  EmbeddedFiles pages;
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
};

class GtkWindowShell final : public ports::WindowShell {
 public:
  // Creates the hidden popup and settings windows; gtk_init() must have run.
  explicit GtkWindowShell(GtkWindowShellOptions options);
  ~GtkWindowShell() override;
  GtkWindowShell(const GtkWindowShell&) = delete;
  GtkWindowShell& operator=(const GtkWindowShell&) = delete;
  GtkWindowShell(GtkWindowShell&&) = delete;
  GtkWindowShell& operator=(GtkWindowShell&&) = delete;

  // The hidden panel window, created by the setup step.
  ports::WindowResult create_panel_window();

  // Where page calls go; null (the start) refuses every call with "error".
  void set_command_surface(commands::CommandSurface* surface);
  void set_window_event_handler(WindowEventHandler handler);

  // Runs the main loop until request_exit(); answers the requested status.
  int run();

  // Runs `script` in the top frame of every window's page (main thread).
  void evaluate_in_every_page(const std::string& script);

  GtkWindow* gtk_window(std::string_view label);
  // Runs `task` on the main thread once the window's page has loaded (at
  // once when it has); nothing for an unknown label. A page that hears no
  // event before it loads misses one sent earlier.
  void when_page_loaded(std::string_view label, std::function<void()> task);
  WebKitWebView* web_view(std::string_view label);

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

  ports::WindowResult create_window(const WindowSpec& spec);
  ShellWindow* find(std::string_view label);
  tl::expected<ShellWindow*, std::string> require(std::string_view label);
  bool is_own_x_window(XWindowId id) const;
  void remember_previous_active_window();
  std::uint32_t focus_time(const ShellWindow& window) const;
  void on_window_event(std::string_view label, WindowEvent event) const;

  GtkWindowShellOptions options_;
  std::unique_ptr<SurfaceSlot> surface_;
  MainThreadPoster post_to_main_;
  ObjectPtr<WebKitWebContext> context_;
  ObjectPtr<WebKitSettings> settings_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::optional<XWindowId> previous_active_;
  util::ThreadChecker main_thread_;
  std::shared_ptr<std::atomic<bool>> loop_ended_;
  int exit_status_ = 0;
  bool exit_requested_ = false;
  bool running_ = false;
};

}  // namespace tobrin::platform
