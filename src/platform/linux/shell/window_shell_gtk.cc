/*
 * Runs the program's GTK windows: each declared window has a record, whose GTK window is made when
 * the main loop first idles or when a call needs it, and may be dropped and made again later.
 * PageHost holds the web views and calls back into the shell to drop a window that stayed hidden.
 * The window's spec gives its fixed looks, while rules() is asked anew for what it may do. Work
 * for the main thread passes through run_on_main, whose shared loop_ended_ flag stops queued tasks
 * once the loop or the shell has ended.
 */
#include "platform/linux/shell/window_shell_gtk.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/linux/shell/displays_gdk.h"

namespace tobrin::platform {

// The record's address is handed to GTK as signal data, so records live behind unique_ptr and do
// not move when windows_ grows. A record stays when its window is dropped.
struct GtkWindowShell::ShellWindow {
  GtkWindowShell* shell = nullptr;
  const WindowSpec* spec = nullptr;
  // Null until the window is made (and again once it is dropped).
  GtkWindow* window = nullptr;
};

namespace {

// The user cannot resize a window whose smallest and largest sizes agree.
void fix_size(GtkWindow* window, int width, int height) {
  // Calling this again with another size moves both limits, which is how set_size changes a window
  // the user cannot resize.
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// GTK's hints say "skip", so the wish is turned round for both the taskbar and the pager.
void set_on_taskbar(GtkWindow* window, bool on_taskbar) {
  gtk_window_set_skip_taskbar_hint(window, on_taskbar ? FALSE : TRUE);
  gtk_window_set_skip_pager_hint(window, on_taskbar ? FALSE : TRUE);
}

constexpr std::string_view no_such_window = "window not found";

}  // namespace

GtkWindowShell::GtkWindowShell(GtkWindowShellOptions options)
    : options_(std::move(options)),
      focus_return_([this] { return own_windows(); }),
      loop_ended_(std::make_shared<std::atomic<bool>>(false)) {
  // The host's callbacks hold this shell by plain pointer, so the host must not outlive it; the
  // destructor resets it explicitly.
  pages_ = std::make_unique<PageHost>(
      PageHostOptions{.pages = options_.pages,
                      .make_page_views = options_.make_page_views,
                      .on_page_views_failed = options_.on_page_views_failed,
                      .developer_extras = options_.developer_extras,
                      .page_time_left = options_.dropped_page_time_left,
                      .drop_window =
                          [this](WindowId window) {
                            if (ShellWindow* record = find(window)) {
                              drop_window(*record);
                            }
                          },
                      .nothing_to_drop =
                          [this](WindowId window) {
                            const ShellWindow* record = find(window);
                            return record == nullptr || record->window == nullptr ||
                                   gtk_widget_get_visible(GTK_WIDGET(record->window)) != FALSE;
                          }},
      [this](std::function<void()> task) { run_on_main(std::move(task)); });
  for (const auto& spec : window_specs()) {
    // Only the record is made here. Windows without made_at_start stay unknown to find() until
    // something declares them, as create_panel_window does for the panel.
    if (rules(spec.id).made_at_start) {
      declare_window(spec);
    }
  }
  // Below the default priority: the tray's and the shortcut's X traffic is
  // handled first, then the views are made.
  create_source_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkWindowShell*>(data);
        // Cleared first, because create_pending_windows would otherwise remove the very source
        // that is running; returning G_SOURCE_REMOVE ends it.
        self->create_source_ = 0;
        self->create_pending_windows();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

GtkWindowShell::~GtkWindowShell() {
  // Set before anything is torn down, so tasks still queued in GLib do not run against a shell
  // that is gone.
  loop_ended_->store(true);
  if (create_source_ != 0) {
    g_source_remove(create_source_);
    create_source_ = 0;
  }
  for (auto& window : windows_) {
    (void)pages_->drop_view(window->spec->id);
    if (window->window != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(window->window));
    }
  }
  // With no records left, the host's callbacks find nothing to drop should they be called while it
  // is destroyed below.
  windows_.clear();
  pages_.reset();
}

desktop::WindowRules GtkWindowShell::rules(WindowId window) const {
  // Without a window_rules callback every window gets the default rules.
  return options_.window_rules ? options_.window_rules(window) : desktop::WindowRules{};
}

ports::WindowResult GtkWindowShell::create_panel_window() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // A repeated call changes nothing. The GTK window itself comes later, from
  // create_pending_windows or the first call that requires it.
  if (!has_window(WindowId::panel)) {
    declare_window(*find_window_spec(WindowId::panel));
  }
  return {};
}

void GtkWindowShell::declare_window(const WindowSpec& spec) {
  auto record = std::make_unique<ShellWindow>();
  record->shell = this;
  // Keeps the address, not a copy, so the spec must outlive the record.
  record->spec = &spec;
  windows_.push_back(std::move(record));
}

void GtkWindowShell::create_pending_windows() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // A direct call makes the idle task needless, so it is cancelled.
  if (create_source_ != 0) {
    g_source_remove(create_source_);
    create_source_ = 0;
  }
  // From now on create_window gives a view to windows whose page comes on demand as well.
  views_allowed_ = true;
  for (auto& record : windows_) {
    const WindowId id = record->spec->id;
    // An on-demand window is left out only while it is unmade. One already shown empty before the
    // loop ran has a window but no view, and gets its view here.
    const bool on_demand = rules(id).page_on_demand && record->window == nullptr;
    if (!pages_->has_view(id) && !on_demand) {
      if (auto created = create_window(*record); !created) {
        // Without a maker of views no other window gets one either; its
        // failure was reported once.
        if (pages_->failed()) {
          return;
        }
        // One window's failure does not stop the others while the maker of views still works.
        g_warning("%s", created.error().c_str());
      }
    }
  }
}

// Fills in whatever the record lacks, window or view, so it can be called again for a window that
// was made without its view.
ports::WindowResult GtkWindowShell::create_window(ShellWindow& record) {
  if (record.window == nullptr) {
    if (auto made = create_toplevel(record); !made) {
      return made;
    }
  }
  // Before the main loop has run, a window whose page comes on demand (the
  // settings window of a first start) is shown empty and its view comes
  // with the others; a card asked for that early gets its view at once.
  const WindowId id = record.spec->id;
  if (!pages_->has_view(id) && (views_allowed_ || !rules(id).page_on_demand)) {
    return pages_->make_view(*record.spec, record.window);
  }
  // Success may therefore mean a window that has no view yet; page_widget makes one itself in that
  // case.
  return {};
}

ports::WindowResult GtkWindowShell::create_toplevel(ShellWindow& record) {
  const WindowSpec& spec = *record.spec;
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (widget == nullptr) {
    return tl::unexpected("could not create the " + std::string(ports::window_label(spec.id)) +
                          " window");
  }
  auto* window = GTK_WINDOW(widget);
  const std::string title(spec.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  // The lower limit applies only when both sides are given.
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
  // Until set_regular_mode has been called the mode is unknown and counts as not regular, which
  // keeps the window off the taskbar.
  set_on_taskbar(window, rules(spec.id).taskbar == desktop::TaskbarPresence::in_regular_mode &&
                             regular_mode_.value_or(false));
  if (spec.centred) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  if (spec.transparent) {
    // Null when the screen has no visual with an alpha channel; the window then keeps its normal
    // one. The visual has to be chosen before the window is realized.
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
    if (visual != nullptr) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
  }

  // Set before the signals are connected, since their handlers lead back to this record.
  record.window = window;
  ShellWindow* raw = &record;
  // The program never closes a window: a close request hides nothing by
  // itself and is reported; the window rules decide.
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(data);
                     self->shell->on_window_event(self->spec->id, WindowEvent::close_requested);
                     // TRUE stops GTK's default answer to a close request, which would destroy the
                     // window and leave record.window dangling.
                     return TRUE;
                   }),
                   raw);
  g_signal_connect(window, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(data);
                     self->shell->on_window_event(self->spec->id, WindowEvent::focus_gained);
                     // FALSE lets GTK's own focus handling run after the report.
                     return FALSE;
                   }),
                   raw);
  g_signal_connect(window, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<ShellWindow*>(data);
                     self->shell->on_window_event(self->spec->id, WindowEvent::focus_lost);
                     return FALSE;
                   }),
                   raw);
  return {};
}

void GtkWindowShell::drop_window(ShellWindow& record) {
  if (record.window == nullptr) {
    return;
  }
  (void)pages_->drop_view(record.spec->id);
  // Disconnected before the destroy, so that a focus change caused by the window's end is not
  // reported as the user's.
  g_signal_handlers_disconnect_by_data(record.window, &record);
  gtk_widget_destroy(GTK_WIDGET(record.window));
  // Null marks the record as unmade, and the next require() makes a new window from it.
  record.window = nullptr;
}

bool GtkWindowShell::dropped_page_in_use() const {
  return std::any_of(windows_.begin(), windows_.end(), [this](const auto& record) {
    // Only a window that is dropped when hidden and exists right now makes the question worth
    // asking; without the callback the answer is false.
    return rules(record->spec->id).dropped_when_hidden && record->window != nullptr &&
           options_.dropped_page_in_use && options_.dropped_page_in_use();
  });
}

bool GtkWindowShell::page_loaded(WindowId window) const {
  return find(window) != nullptr && pages_->loaded(window);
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
      // The scripts must be taken here: drop_window also drops the view but discards what that
      // call answers.
      made.emplace_back(window.get(), pages_->drop_view(window->spec->id));
      drop_window(*window);
    }
  }
  // Comes between the two loops: all old views are gone by now, and no new one exists that could
  // join the old process.
  pages_->renew_context();
  for (auto& [window, queued] : made) {
    const WindowId id = window->spec->id;
    // On-demand windows are not made again here, and their kept scripts go; they return when next
    // asked for. For the others, send keeps each script until the new page is ready.
    if (!rules(id).page_on_demand) {
      if (auto created = create_window(*window); !created) {
        g_warning("%s", created.error().c_str());
      }
      for (const auto& script : queued) {
        pages_->send(id, script);
      }
    }
  }
  // True when at least one window had been made. The new windows are not shown by this method, nor
  // is an earlier position or size carried over.
  return !made.empty();
}

void GtkWindowShell::set_page_loaded_handler(std::function<void(WindowId window)> done) {
  pages_->set_page_loaded_handler(std::move(done));
}

bool GtkWindowShell::any_window_visible() const {
  return std::any_of(windows_.begin(), windows_.end(), [](const auto& window) {
    // GTK's flag tells shown from hidden only, so a minimized window still counts as visible.
    return window->window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window->window));
  });
}

void GtkWindowShell::when_page_loaded(WindowId window, std::function<void()> task) {
  // For an undeclared window the task is dropped without being run.
  if (find(window) != nullptr) {
    pages_->when_loaded(window, std::move(task));
  }
}

void GtkWindowShell::on_window_event(WindowId window, WindowEvent event) const {
  if (options_.on_window_event) {
    options_.on_window_event(window, event);
  }
}

void GtkWindowShell::set_command_surface(commands::CommandSurface* surface) {
  pages_->set_command_surface(surface);
}

void GtkWindowShell::set_window_event_handler(WindowEventHandler handler) {
  options_.on_window_event = std::move(handler);
}

int GtkWindowShell::run() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // An exit requested before the loop began is honoured by not entering it, since gtk_main_quit
  // works only on a running loop.
  if (!exit_requested_) {
    running_ = true;
    gtk_main();
    running_ = false;
  }
  // Tasks still queued or posted after this point are dropped, not run.
  loop_ended_->store(true);
  return exit_status_;
}

void GtkWindowShell::evaluate_in_every_page(const std::string& script) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  for (const auto& window : windows_) {
    // A window not made yet reads the state when its page is made.
    if (window->window != nullptr) {
      pages_->send(window->spec->id, script);
    }
  }
}

void GtkWindowShell::set_color_scheme(std::string_view scheme) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  pages_->set_color_scheme(scheme);
}

GtkWindowShell::ShellWindow* GtkWindowShell::find(WindowId window) const {
  const auto found = std::find_if(windows_.begin(), windows_.end(), [window](const auto& record) {
    return record->spec->id == window;
  });
  return found == windows_.end() ? nullptr : found->get();
}

// Finds the record and makes its window if needed, so even asking for a position or size can
// create a window. hide and is_visible use find() instead, to answer without making one.
tl::expected<GtkWindowShell::ShellWindow*, std::string> GtkWindowShell::require(WindowId window) {
  ShellWindow* record = find(window);
  if (record == nullptr) {
    return tl::unexpected(std::string(no_such_window));
  }
  if (record->window == nullptr) {
    if (auto created = create_window(*record); !created) {
      return tl::unexpected(created.error());
    }
  }
  return record;
}

GtkWindow* GtkWindowShell::gtk_window(WindowId window) {
  auto record = require(window);
  return record ? (*record)->window : nullptr;
}

GtkWidget* GtkWindowShell::page_widget(WindowId window) {
  auto record = require(window);
  if (!record) {
    return nullptr;
  }
  // Makes the view even when create_window left it out; a failure becomes null here, without its
  // error text.
  if (!pages_->has_view(window) && !pages_->make_view(*(*record)->spec, (*record)->window)) {
    return nullptr;
  }
  return pages_->view_widget(window);
}

bool GtkWindowShell::has_window(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  return find(window) != nullptr;
}

std::vector<GdkWindow*> GtkWindowShell::own_windows() const {
  std::vector<GdkWindow*> own;
  for (const auto& record : windows_) {
    if (record->window != nullptr) {
      // The entry is null for a window that has not been realized yet.
      own.push_back(gtk_widget_get_window(GTK_WIDGET(record->window)));
    }
  }
  return own;
}

// Picks the X timestamp that the window manager weighs against the user's last action. The window
// must be realized first, because the server is asked through its GdkWindow.
std::uint32_t GtkWindowShell::focus_time(const ShellWindow& window) const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window));
  // For a window opened by a key press, the time of that press comes first; press_time may answer
  // nothing, and the next choices then apply.
  if (rules(window.spec->id).opens_for_key_press && options_.press_time) {
    if (auto time = options_.press_time(x_server_time(gdk_window))) {
      return *time;
    }
  }
  const guint32 event_time = gtk_get_current_event_time();
  // GDK_CURRENT_TIME is 0 and means no event is being handled. Passed on as a user time, 0 would
  // ask the window manager not to focus the window, so the server's time is used instead.
  if (event_time != GDK_CURRENT_TIME) {
    return event_time;
  }
  return x_server_time(gdk_window);
}

ports::WindowResult GtkWindowShell::show(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  // Must come before the window is shown, while the other program's window is still the active
  // one.
  focus_return_.remember_active();
  GtkWidget* widget = GTK_WIDGET((*record)->window);
  // Realizing creates the X window without mapping it, so the user time is in place when the
  // window manager first sees it appear.
  gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_x11_window_set_user_time(gdk_window, focus_time(**record));
  }
  gtk_widget_show(widget);
  return {};
}

ports::WindowResult GtkWindowShell::hide(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  ShellWindow* record = find(window);
  if (record == nullptr) {
    return tl::unexpected(std::string(no_such_window));
  }
  if (record->window == nullptr) {
    return {};  // never made: hidden already
  }
  gtk_widget_hide(GTK_WIDGET(record->window));
  // Hiding only starts the wait: the host drops the window later, if it is still hidden when its
  // time is up.
  if (rules(window).dropped_when_hidden) {
    pages_->page_hidden(window);
  }
  return {};
}

ports::WindowResult GtkWindowShell::restore(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  gtk_window_deiconify((*record)->window);
  return {};
}

ports::WindowResult GtkWindowShell::focus(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  focus_return_.remember_active();
  // focus_time needs the X window, which a window never shown does not have yet.
  gtk_widget_realize(GTK_WIDGET((*record)->window));
  gtk_window_present_with_time((*record)->window, focus_time(**record));
  return {};
}

tl::expected<bool, std::string> GtkWindowShell::is_visible(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  ShellWindow* record = find(window);
  if (record == nullptr) {
    return tl::unexpected(std::string(no_such_window));
  }
  return record->window != nullptr && gtk_widget_get_visible(GTK_WIDGET(record->window)) != FALSE;
}

tl::expected<geometry::Point, std::string> GtkWindowShell::position(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  gint x = 0;
  gint y = 0;
  gtk_window_get_position((*record)->window, &x, &y);
  return geometry::Point{static_cast<double>(x), static_cast<double>(y)};
}

tl::expected<geometry::Size, std::string> GtkWindowShell::size(WindowId window) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  gint width = 0;
  gint height = 0;
  gtk_window_get_size((*record)->window, &width, &height);
  return geometry::Size{static_cast<double>(width), static_cast<double>(height)};
}

ports::WindowResult GtkWindowShell::set_size(WindowId window, geometry::Size size) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  // Checked before rounding, as lround has no defined result for infinity or NaN. Anything below 1
  // is refused even if it would round up, such as 0.6, while 799.5 becomes 800.
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 ||
      size.height < 1) {
    return tl::unexpected(std::string("invalid window size"));
  }
  const int width = static_cast<int>(std::lround(size.width));
  const int height = static_cast<int>(std::lround(size.height));
  if (!(*record)->spec->resizable) {
    // The limits move before the resize; otherwise the old fixed size would still hold and the
    // request would have no effect.
    fix_size((*record)->window, width, height);
  }
  gtk_window_resize((*record)->window, width, height);
  return {};
}

ports::WindowResult GtkWindowShell::set_position(WindowId window, geometry::Point position) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  auto record = require(window);
  if (!record) {
    return tl::unexpected(record.error());
  }
  // Negative values are allowed, since a display may lie left of or above the origin. Halves round
  // away from zero: -0.5 becomes -1.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    return tl::unexpected(std::string("invalid window position"));
  }
  gtk_window_move((*record)->window, static_cast<int>(std::lround(position.x)),
                  static_cast<int>(std::lround(position.y)));
  return {};
}

std::vector<geometry::PixelDisplay> GtkWindowShell::displays() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  return gdk_displays(gdk_display_get_default());
}

std::optional<geometry::PixelPoint> GtkWindowShell::pointer_position() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // Nothing is answered when the options say the pointer cannot be read, so callers need a
  // fallback place.
  if (!options_.pointer_readable) {
    return std::nullopt;
  }
  return gdk_pointer_position(gdk_display_get_default());
}

std::optional<double> GtkWindowShell::main_display_scale() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  return gdk_main_display_scale(gdk_display_get_default());
}

void GtkWindowShell::set_regular_mode(bool regular) {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // Remembered for windows made later, which read it in create_toplevel; the loop below updates
  // those that exist.
  regular_mode_ = regular;
  for (const auto& record : windows_) {
    if (record->window != nullptr &&
        rules(record->spec->id).taskbar == desktop::TaskbarPresence::in_regular_mode) {
      set_on_taskbar(record->window, regular);
    }
  }
}

void GtkWindowShell::hide_application() {
  TOBRIN_DCHECK_ON_THREAD(main_thread_);
  // No window is hidden here. This only gives back the focus that show and focus noted with
  // remember_active.
  focus_return_.give_back();
}

void GtkWindowShell::run_on_main(std::function<void()> task) {
  // The flag is read twice: here to refuse new tasks, and again when the task's turn comes, as the
  // loop may have ended in between.
  if (loop_ended_->load()) {
    return;
  }
  struct Queued {
    std::function<void()> task;
    // A share of the flag, not a pointer to the shell, so a task left in GLib's queue can still
    // read it after the shell is gone.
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
  // Before run() there is no loop to quit; the flag set above then makes run() return the status
  // at once.
  if (running_) {
    gtk_main_quit();
  }
}

}  // namespace tobrin::platform
