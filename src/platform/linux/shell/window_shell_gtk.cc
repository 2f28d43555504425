#include "platform/linux/shell/window_shell_gtk.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "core/util/rejection.h"

namespace tobrin::platform {

struct GtkWindowShell::ShellWindow {
  GtkWindowShell* shell = nullptr;
  const WindowSpec* spec = nullptr;
  // Both null until the window is made (and again once it is dropped).
  GtkWindow* window = nullptr;
  std::unique_ptr<PageView> view;
  // The page said its scripts have run.
  bool loaded = false;
  // Scripts sent, and tasks asked for, before the page was ready.
  std::vector<std::string> queued;
  std::vector<std::function<void()>> on_loaded;
};

// Forwards page calls to the command surface once it is wired.
class GtkWindowShell::SurfaceSlot final : public commands::CommandSurface {
 public:
  void set(commands::CommandSurface* target) { target_ = target; }
  void invoke(std::string_view label, std::string_view name, const nlohmann::ordered_json& args,
              commands::CommandReply reply) override {
    if (target_ == nullptr) {
      reply(rejected(Rejection::error));
      return;
    }
    target_->invoke(label, name, args, std::move(reply));
  }

 private:
  commands::CommandSurface* target_ = nullptr;
};

namespace {

// The user cannot resize a window whose smallest and largest sizes agree.
void fix_size(GtkWindow* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

constexpr std::string_view no_such_window = "window not found";

GdkMonitor* main_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor;
}

geometry::PixelRect scaled(const GdkRectangle& area, double scale) {
  return {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

}  // namespace

GtkWindowShell::GtkWindowShell(GtkWindowShellOptions options)
    : options_(std::move(options)),
      surface_(std::make_unique<SurfaceSlot>()),
      loop_ended_(std::make_shared<std::atomic<bool>>(false)) {
  post_to_main_ = [this](std::function<void()> task) { run_on_main(std::move(task)); };
  for (const auto& spec : window_specs()) {
    if (spec.label != ports::panel_window) {
      declare_window(spec);
    }
  }
  // Below the default priority: the tray's and the shortcut's X traffic is
  // handled first, then the views are made.
  create_source_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkWindowShell*>(data);
        self->create_source_ = 0;
        self->create_pending_windows();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

GtkWindowShell::~GtkWindowShell() {
  loop_ended_->store(true);
  for (guint* source : {&create_source_, &drop_settings_source_}) {
    if (*source != 0) {
      g_source_remove(*source);
      *source = 0;
    }
  }
  for (auto& window : windows_) {
    window->view.reset();
    if (window->window != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(window->window));
    }
  }
  windows_.clear();
}

ports::WindowResult GtkWindowShell::create_panel_window() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  if (!has_window(ports::panel_window)) {
    declare_window(*find_window_spec(ports::panel_window));
  }
  return {};
}

void GtkWindowShell::declare_window(const WindowSpec& spec) {
  auto record = std::make_unique<ShellWindow>();
  record->shell = this;
  record->spec = &spec;
  windows_.push_back(std::move(record));
}

void GtkWindowShell::create_pending_windows() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  if (create_source_ != 0) {
    g_source_remove(create_source_);
    create_source_ = 0;
  }
  views_allowed_ = true;
  for (auto& record : windows_) {
    const bool on_demand = options_.settings_on_demand &&
                           record->spec->label == ports::settings_window &&
                           record->window == nullptr;
    if (record->view == nullptr && !on_demand) {
      if (auto created = create_window(*record); !created) {
        // Without a maker of views no other window gets one either; its
        // failure was reported once.
        if (page_views_error_) {
          return;
        }
        g_warning("%s", created.error().c_str());
      }
    }
  }
}

tl::expected<PageViews*, std::string> GtkWindowShell::page_views() {
  if (page_views_) {
    return page_views_.get();
  }
  if (page_views_error_) {
    return tl::unexpected(*page_views_error_);
  }
  tl::expected<std::unique_ptr<PageViews>, std::string> made =
      tl::unexpected(std::string("no maker of web views"));
  if (options_.make_page_views) {
    made = options_.make_page_views(
        {.pages = options_.pages, .developer_extras = options_.developer_extras});
  }
  if (!made) {
    // Asked once: every window wanted later would fail the same way.
    page_views_error_ = made.error();
    if (options_.on_page_views_failed) {
      options_.on_page_views_failed(made.error());
    }
    return tl::unexpected(made.error());
  }
  page_views_ = std::move(*made);
  return page_views_.get();
}

ports::WindowResult GtkWindowShell::create_window(ShellWindow& record) {
  if (record.window == nullptr) {
    if (auto made = create_toplevel(record); !made) {
      return made;
    }
  }
  // Before the main loop has run, the settings window of a first start is
  // shown empty and its view comes with the others; a card asked for that
  // early gets its view at once.
  if (record.view == nullptr && (views_allowed_ || record.spec->label != ports::settings_window)) {
    return create_view(record);
  }
  return {};
}

ports::WindowResult GtkWindowShell::create_toplevel(ShellWindow& record) {
  const WindowSpec& spec = *record.spec;
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (widget == nullptr) {
    return tl::unexpected("could not create the " + std::string(spec.label) + " window");
  }
  auto* window = GTK_WINDOW(widget);
  const std::string title(spec.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  if (spec.min_width > 0 && spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // A window GTK calls unresizable takes the web view's natural size, which
  // follows the page and not the size asked for; a fixed size is told to
  // the window manager through the size hints instead.
  gtk_window_set_resizable(window, TRUE);
  if (!spec.resizable) {
    fix_size(window, spec.width, spec.height);
  }
  gtk_window_set_decorated(window, spec.decorated ? TRUE : FALSE);
  gtk_window_set_keep_above(window, spec.always_on_top ? TRUE : FALSE);
  if (spec.sticky) {
    gtk_window_stick(window);
  }
  bool skip_taskbar = spec.skip_taskbar;
  if (spec.label == ports::settings_window && regular_mode_) {
    skip_taskbar = !*regular_mode_;
  }
  gtk_window_set_skip_taskbar_hint(window, skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(window, skip_taskbar ? TRUE : FALSE);
  if (spec.centred) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  if (spec.transparent) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
    if (visual != nullptr) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
  }

  record.window = window;
  ShellWindow* raw = &record;
  // The program never closes a window: a close request hides nothing by
  // itself and is reported; the window rules decide.
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(data);
                     self->shell->on_window_event(self->spec->label, WindowEvent::close_requested);
                     return TRUE;
                   }),
                   raw);
  g_signal_connect(window, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(data);
                     self->shell->on_window_event(self->spec->label, WindowEvent::focus_gained);
                     return FALSE;
                   }),
                   raw);
  g_signal_connect(window, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(data);
                     self->shell->on_window_event(self->spec->label, WindowEvent::focus_lost);
                     return FALSE;
                   }),
                   raw);
  return {};
}

ports::WindowResult GtkWindowShell::create_view(ShellWindow& record) {
  auto views = page_views();
  if (!views) {
    return tl::unexpected(views.error());
  }
  ShellWindow* raw = &record;
  PageView* related = nullptr;
  for (const auto& other : windows_) {
    if (other.get() != &record && other->view != nullptr) {
      related = other->view.get();
      break;
    }
  }
  record.loaded = false;
  record.view = (*views)->create({.spec = record.spec,
                                  .related = related,
                                  .surface = surface_.get(),
                                  .post_to_main = &post_to_main_,
                                  .on_ready =
                                      [raw] {
                                        if (!raw->loaded) {
                                          raw->shell->on_page_loaded(*raw);
                                        }
                                      },
                                  .on_unloaded = [raw] { raw->loaded = false; }});
  if (!color_scheme_.empty()) {
    record.view->set_color_scheme(color_scheme_);
  }
  GtkWidget* view_widget = record.view->widget();
  gtk_container_add(GTK_CONTAINER(record.window), view_widget);
  gtk_widget_show(view_widget);
  // A window shown before its view came gave the keyboard focus to nothing.
  if (gtk_widget_get_visible(GTK_WIDGET(record.window)) != FALSE) {
    gtk_widget_grab_focus(view_widget);
  }
  record.view->load();
  return {};
}

void GtkWindowShell::on_page_loaded(ShellWindow& record) {
  record.loaded = true;
  // Events sent while the page loaded, in their order.
  for (const auto& script : std::exchange(record.queued, {})) {
    record.view->run_script(script);
  }
  for (auto& task : std::exchange(record.on_loaded, {})) {
    task();
  }
  if (on_page_loaded_) {
    on_page_loaded_(record.spec->label);
  }
}

void GtkWindowShell::drop_window(ShellWindow& record) {
  if (record.window == nullptr) {
    return;
  }
  record.view.reset();
  g_signal_handlers_disconnect_by_data(record.window, &record);
  gtk_widget_destroy(GTK_WIDGET(record.window));
  record.window = nullptr;
  record.loaded = false;
  record.queued.clear();
}

void GtkWindowShell::schedule_settings_drop(std::chrono::milliseconds after) {
  if (drop_settings_source_ != 0) {
    g_source_remove(drop_settings_source_);
    drop_settings_source_ = 0;
  }
  if (!options_.settings_on_demand || !options_.settings_page_time_left) {
    return;
  }
  drop_settings_source_ = g_timeout_add(
      static_cast<guint>(std::max<std::chrono::milliseconds::rep>(after.count(), 0)),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkWindowShell*>(data);
        self->drop_settings_source_ = 0;
        self->check_settings_drop();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWindowShell::check_settings_drop() {
  ShellWindow* settings = find(ports::settings_window);
  if (settings == nullptr || settings->window == nullptr ||
      gtk_widget_get_visible(GTK_WIDGET(settings->window)) == TRUE) {
    return;  // asked again when it next hides
  }
  const auto hidden_for = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - settings_hidden_at_);
  const auto left = options_.settings_page_time_left(hidden_for);
  if (left.count() > 0) {
    schedule_settings_drop(left);
    return;
  }
  drop_window(*settings);
}

bool GtkWindowShell::settings_page_in_use() const {
  const ShellWindow* settings = find(ports::settings_window);
  return settings != nullptr && settings->window != nullptr && options_.settings_page_in_use &&
         options_.settings_page_in_use();
}

bool GtkWindowShell::page_loaded(std::string_view label) const {
  const ShellWindow* window = find(label);
  return window != nullptr && window->loaded;
}

bool GtkWindowShell::replace_web_process() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // Ending the process would have each view load its page again in a
  // process of its own; new views, related to the first, share one again.
  // They get a new context too: in the old one a new view may join the old
  // process while it ends, and an event sent to it is lost.
  // Events kept for a page not ready yet go to its new page.
  std::vector<std::pair<ShellWindow*, std::vector<std::string>>> made;
  for (const auto& window : windows_) {
    if (window->window != nullptr) {
      made.emplace_back(window.get(), std::move(window->queued));
      drop_window(*window);
    }
  }
  if (page_views_) {
    page_views_->renew_context();
  }
  for (auto& [window, queued] : made) {
    const bool on_demand =
        options_.settings_on_demand && window->spec->label == ports::settings_window;
    if (!on_demand) {
      if (auto created = create_window(*window); !created) {
        g_warning("%s", created.error().c_str());
      }
      window->queued = std::move(queued);
    }
  }
  return !made.empty();
}

void GtkWindowShell::set_page_loaded_handler(std::function<void(std::string_view label)> done) {
  on_page_loaded_ = std::move(done);
}

bool GtkWindowShell::any_window_visible() const {
  return std::any_of(windows_.begin(), windows_.end(), [](const auto& window) {
    return window->window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window->window));
  });
}

void GtkWindowShell::when_page_loaded(std::string_view label, std::function<void()> task) {
  ShellWindow* window = find(label);
  if (window == nullptr) {
    return;
  }
  if (window->loaded) {
    task();
    return;
  }
  window->on_loaded.push_back(std::move(task));
}

void GtkWindowShell::on_window_event(std::string_view label, WindowEvent event) const {
  if (options_.on_window_event) {
    options_.on_window_event(label, event);
  }
}

void GtkWindowShell::set_command_surface(commands::CommandSurface* surface) {
  surface_->set(surface);
}

void GtkWindowShell::set_window_event_handler(WindowEventHandler handler) {
  options_.on_window_event = std::move(handler);
}

int GtkWindowShell::run() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  if (!exit_requested_) {
    running_ = true;
    gtk_main();
    running_ = false;
  }
  loop_ended_->store(true);
  return exit_status_;
}

void GtkWindowShell::evaluate_in_every_page(const std::string& script) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  for (const auto& window : windows_) {
    if (window->window == nullptr) {
      continue;  // its page reads the state when it is made
    }
    if (!window->loaded) {
      window->queued.push_back(script);
      continue;
    }
    window->view->run_script(script);
  }
}

void GtkWindowShell::set_color_scheme(std::string_view scheme) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  color_scheme_ = scheme;
  for (const auto& window : windows_) {
    if (window->view != nullptr) {
      window->view->set_color_scheme(scheme);
    }
  }
}

GtkWindowShell::ShellWindow* GtkWindowShell::find(std::string_view label) const {
  const auto found = std::find_if(windows_.begin(), windows_.end(), [label](const auto& window) {
    return window->spec->label == label;
  });
  return found == windows_.end() ? nullptr : found->get();
}

tl::expected<GtkWindowShell::ShellWindow*, std::string> GtkWindowShell::require(
    std::string_view label) {
  ShellWindow* window = find(label);
  if (window == nullptr) {
    return tl::unexpected(std::string(no_such_window));
  }
  if (window->window == nullptr) {
    if (auto created = create_window(*window); !created) {
      return tl::unexpected(created.error());
    }
  }
  return window;
}

GtkWindow* GtkWindowShell::gtk_window(std::string_view label) {
  auto window = require(label);
  return window ? (*window)->window : nullptr;
}

GtkWidget* GtkWindowShell::page_widget(std::string_view label) {
  auto window = require(label);
  if (!window) {
    return nullptr;
  }
  if ((*window)->view == nullptr && !create_view(**window)) {
    return nullptr;
  }
  return (*window)->view->widget();
}

bool GtkWindowShell::has_window(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  return find(label) != nullptr;
}

bool GtkWindowShell::is_own_x_window(XWindowId id) const {
  return std::any_of(windows_.begin(), windows_.end(), [id](const auto& window) {
    if (window->window == nullptr) {
      return false;
    }
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->window));
    return gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window) &&
           gdk_x11_window_get_xid(gdk_window) == id;
  });
}

void GtkWindowShell::remember_previous_active_window() {
  const auto active = active_x_window(gdk_display_get_default());
  if (active && !is_own_x_window(*active)) {
    previous_active_ = active;
  }
}

std::uint32_t GtkWindowShell::focus_time(const ShellWindow& window) const {
  if (window.spec->label == ports::popup_window && options_.popup_user_time) {
    if (auto time = options_.popup_user_time()) {
      return *time;
    }
  }
  const guint32 event_time = gtk_get_current_event_time();
  if (event_time != GDK_CURRENT_TIME) {
    return event_time;
  }
  return x_server_time(gtk_widget_get_window(GTK_WIDGET(window.window)));
}

ports::WindowResult GtkWindowShell::show(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  remember_previous_active_window();
  GtkWidget* widget = GTK_WIDGET((*window)->window);
  gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_x11_window_set_user_time(gdk_window, focus_time(**window));
  }
  gtk_widget_show(widget);
  return {};
}

ports::WindowResult GtkWindowShell::hide(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  ShellWindow* window = find(label);
  if (window == nullptr) {
    return tl::unexpected(std::string(no_such_window));
  }
  if (window->window == nullptr) {
    return {};  // never made: hidden already
  }
  gtk_widget_hide(GTK_WIDGET(window->window));
  if (label == ports::settings_window && options_.settings_page_time_left) {
    settings_hidden_at_ = std::chrono::steady_clock::now();
    schedule_settings_drop(options_.settings_page_time_left(std::chrono::milliseconds::zero()));
  }
  return {};
}

ports::WindowResult GtkWindowShell::restore(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  gtk_window_deiconify((*window)->window);
  return {};
}

ports::WindowResult GtkWindowShell::focus(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  remember_previous_active_window();
  gtk_widget_realize(GTK_WIDGET((*window)->window));
  gtk_window_present_with_time((*window)->window, focus_time(**window));
  return {};
}

tl::expected<bool, std::string> GtkWindowShell::is_visible(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  ShellWindow* window = find(label);
  if (window == nullptr) {
    return tl::unexpected(std::string(no_such_window));
  }
  return window->window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
}

tl::expected<geometry::Point, std::string> GtkWindowShell::position(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  gint x = 0;
  gint y = 0;
  gtk_window_get_position((*window)->window, &x, &y);
  return geometry::Point{static_cast<double>(x), static_cast<double>(y)};
}

tl::expected<geometry::Size, std::string> GtkWindowShell::size(std::string_view label) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  gint width = 0;
  gint height = 0;
  gtk_window_get_size((*window)->window, &width, &height);
  return geometry::Size{static_cast<double>(width), static_cast<double>(height)};
}

ports::WindowResult GtkWindowShell::set_size(std::string_view label, geometry::Size size) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 ||
      size.height < 1) {
    return tl::unexpected(std::string("invalid window size"));
  }
  const int width = static_cast<int>(std::lround(size.width));
  const int height = static_cast<int>(std::lround(size.height));
  if (!(*window)->spec->resizable) {
    fix_size((*window)->window, width, height);
  }
  gtk_window_resize((*window)->window, width, height);
  return {};
}

ports::WindowResult GtkWindowShell::set_position(std::string_view label, geometry::Point position) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto window = require(label);
  if (!window) {
    return tl::unexpected(window.error());
  }
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    return tl::unexpected(std::string("invalid window position"));
  }
  gtk_window_move((*window)->window, static_cast<int>(std::lround(position.x)),
                  static_cast<int>(std::lround(position.y)));
  return {};
}

std::vector<geometry::PixelDisplay> GtkWindowShell::displays() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  std::vector<geometry::PixelDisplay> result;
  GdkDisplay* display = gdk_display_get_default();
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle frame{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &frame);
    gdk_monitor_get_workarea(monitor, &work_area);
    result.push_back({scaled(frame, scale), scaled(work_area, scale), scale});
  }
  return result;
}

std::optional<geometry::PixelPoint> GtkWindowShell::pointer_position() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  if (!options_.pointer_readable) {
    return std::nullopt;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) {
    return std::nullopt;
  }
  GdkScreen* screen = nullptr;
  double x = 0;
  double y = 0;
  gdk_device_get_position_double(pointer, &screen, &x, &y);
  if (screen == nullptr) {
    return std::nullopt;
  }
  // GDK reports application pixels; one scale holds for the whole X screen.
  const double scale = gdk_window_get_scale_factor(gdk_screen_get_root_window(screen));
  return geometry::PixelPoint{x * scale, y * scale};
}

std::optional<double> GtkWindowShell::main_display_scale() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  GdkMonitor* monitor = main_monitor(gdk_display_get_default());
  if (monitor == nullptr) {
    return std::nullopt;
  }
  return static_cast<double>(gdk_monitor_get_scale_factor(monitor));
}

void GtkWindowShell::set_regular_mode(bool regular) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  regular_mode_ = regular;
  ShellWindow* settings = find(ports::settings_window);
  if (settings != nullptr && settings->window != nullptr) {
    gtk_window_set_skip_taskbar_hint(settings->window, regular ? FALSE : TRUE);
    gtk_window_set_skip_pager_hint(settings->window, regular ? FALSE : TRUE);
  }
}

void GtkWindowShell::hide_application() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  if (!previous_active_) {
    return;
  }
  GdkDisplay* display = gdk_display_get_default();
  // The user may have moved on to another application meanwhile: its focus
  // stays. No active window at all is the gap after ours was hidden.
  if (const auto active = active_x_window(display); active && !is_own_x_window(*active)) {
    return;
  }
  std::uint32_t time = GDK_CURRENT_TIME;
  for (const auto& window : windows_) {
    if (window->window != nullptr) {
      time = x_server_time(gtk_widget_get_window(GTK_WIDGET(window->window)));
      break;
    }
  }
  activate_x_window(display, *previous_active_, time);
}

void GtkWindowShell::run_on_main(std::function<void()> task) {
  if (loop_ended_->load()) {
    return;
  }
  struct Queued {
    std::function<void()> task;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  auto* queued = new Queued{std::move(task), loop_ended_};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* item = static_cast<Queued*>(data);
        if (!item->ended->load()) {
          item->task();
        }
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<Queued*>(data); });
}

void GtkWindowShell::request_exit(int status) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  exit_status_ = status;
  exit_requested_ = true;
  if (running_) {
    gtk_main_quit();
  }
}

}  // namespace tobrin::platform
