/*
 * Holds one Page per window for the host's whole life, while the web view inside it is made,
 * dropped and made again. make_view creates the view and starts its load; until the page reports
 * ready, send and when_loaded only queue, and on_ready then flushes both queues. After page_hidden
 * a timer checks whether the page's time is up and asks the owner to drop the window. View
 * callbacks and timers hold raw Page pointers, which works because the pages are allocated once
 * and never replaced.
 */
#include "platform/linux/shell/page_host.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/util/rejection.h"

namespace tobrin::platform {

struct PageHost::Page {
  PageHost* host = nullptr;
  ports::WindowId id = ports::WindowId::popup;
  // Null until the window's view is made (and again once it is dropped).
  std::unique_ptr<PageView> view;
  // The page said its scripts have run.
  bool loaded = false;
  // Scripts sent, and tasks asked for, before the page was ready.
  std::vector<std::string> queued;
  // Unlike `queued`, these outlast drop_view and run when the window's next view is ready.
  std::vector<std::function<void()>> on_loaded;
  // While hidden: when it hid, and the check whether its page may go.
  std::chrono::steady_clock::time_point hidden_at;
  // 0 while no check is pending; GLib never gives out 0 as a source id.
  guint drop_source = 0;
};

// Forwards page calls to the command surface once it is wired.
class PageHost::SurfaceSlot final : public commands::CommandSurface {
 public:
  void set(commands::CommandSurface* target) { target_ = target; }
  void invoke(std::string_view label, std::string_view name, const nlohmann::ordered_json& args,
              commands::CommandReply reply) override {
    // A call that comes too early is still answered, so the page is not left waiting for a reply.
    if (target_ == nullptr) {
      reply(rejected(Rejection::error));
      return;
    }
    target_->invoke(label, name, args, std::move(reply));
  }

 private:
  // Not owned. Views keep the slot's address, so the target can be set or changed after they were
  // made.
  commands::CommandSurface* target_ = nullptr;
};

PageHost::PageHost(PageHostOptions options, MainThreadPoster post_to_main)
    : options_(std::move(options)),
      post_to_main_(std::move(post_to_main)),
      surface_(std::make_unique<SurfaceSlot>()) {
  // The window id's number is the index, and page() dereferences the slot unchecked, so each id
  // needs its Page from the start.
  for (const ports::WindowId id : ports::every_window) {
    auto made = std::make_unique<Page>();
    made->host = this;
    made->id = id;
    pages_.at(static_cast<std::size_t>(id)) = std::move(made);
  }
}

// The timers go first, as they point at the pages. The views are then dropped while surface_ and
// post_to_main_, whose addresses they were given, still exist.
PageHost::~PageHost() {
  for (auto& page : pages_) {
    if (page->drop_source != 0) {
      g_source_remove(page->drop_source);
    }
    page->view.reset();
  }
}

PageHost::Page& PageHost::page(ports::WindowId window) {
  return *pages_.at(static_cast<std::size_t>(window));
}

const PageHost::Page& PageHost::page(ports::WindowId window) const {
  return *pages_.at(static_cast<std::size_t>(window));
}

void PageHost::set_command_surface(commands::CommandSurface* surface) {
  surface_->set(surface);
}

void PageHost::set_page_loaded_handler(std::function<void(ports::WindowId window)> done) {
  on_page_loaded_ = std::move(done);
}

tl::expected<PageViews*, std::string> PageHost::page_views() {
  if (views_) {
    return views_.get();
  }
  if (error_) {
    return tl::unexpected(*error_);
  }
  // The answer when the options hold no maker; it is then remembered like any other failure.
  tl::expected<std::unique_ptr<PageViews>, std::string> made =
      tl::unexpected(std::string("no maker of web views"));
  if (options_.make_page_views) {
    made = options_.make_page_views(
        {.pages = options_.pages, .developer_extras = options_.developer_extras});
  }
  if (!made) {
    // Asked once: every window wanted later would fail the same way.
    error_ = made.error();
    // Called at most once, since later calls return the stored error_ before getting here.
    if (options_.on_page_views_failed) {
      options_.on_page_views_failed(made.error());
    }
    return tl::unexpected(made.error());
  }
  views_ = std::move(*made);
  return views_.get();
}

ports::WindowResult PageHost::make_view(const WindowSpec& spec, GtkWindow* window) {
  auto views = page_views();
  if (!views) {
    return tl::unexpected(views.error());
  }
  Page& made = page(spec.id);
  PageView* related = nullptr;
  // Picks the first other window that has a view; it stays null when this is the only one. The
  // window's own old view is passed over, as it is about to be replaced.
  for (const auto& other : pages_) {
    if (other.get() != &made && other->view != nullptr) {
      related = other->view.get();
      break;
    }
  }
  Page* raw = &made;
  // Cleared before the view is made, so that scripts sent from now on wait for the new page and
  // not the old one.
  made.loaded = false;
  made.view = (*views)->create({.spec = &spec,
                                .related = related,
                                .surface = surface_.get(),
                                .post_to_main = &post_to_main_,
                                .on_ready =
                                    [raw] {
                                      // Only the first ready of a load counts. on_unloaded clears
                                      // the flag, so a reload flushes the queues again.
                                      if (!raw->loaded) {
                                        raw->host->on_ready(*raw);
                                      }
                                    },
                                .on_unloaded = [raw] { raw->loaded = false; }});
  // A scheme chosen before this view existed is applied before the page loads.
  if (!color_scheme_.empty()) {
    made.view->set_color_scheme(color_scheme_);
  }
  GtkWidget* widget = made.view->widget();
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show(widget);
  // A window shown before its view came gave the keyboard focus to nothing.
  if (gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE) {
    gtk_widget_grab_focus(widget);
  }
  made.view->load();
  return {};
}

void PageHost::on_ready(Page& page) {
  // Set before the queues are flushed, so a task that calls send or when_loaded is served at once
  // and does not land in a queue already emptied.
  page.loaded = true;
  // Events sent while the page loaded, in their order.
  for (const auto& script : std::exchange(page.queued, {})) {
    page.view->run_script(script);
  }
  // The list is moved out first, so a task may change on_loaded without upsetting the loop.
  for (auto& task : std::exchange(page.on_loaded, {})) {
    task();
  }
  if (on_page_loaded_) {
    on_page_loaded_(page.id);
  }
}

// Scripts that never ran go back to the caller, who decides what becomes of them; the Page stays,
// ready for another make_view.
std::vector<std::string> PageHost::drop_view(ports::WindowId window) {
  Page& dropped = page(window);
  dropped.view.reset();
  dropped.loaded = false;
  return std::exchange(dropped.queued, {});
}

bool PageHost::has_view(ports::WindowId window) const {
  return page(window).view != nullptr;
}

GtkWidget* PageHost::view_widget(ports::WindowId window) const {
  const Page& shown = page(window);
  return shown.view != nullptr ? shown.view->widget() : nullptr;
}

void PageHost::renew_context() {
  // Does nothing before the first view is wanted, so renewing never creates the web views by
  // itself.
  if (views_) {
    views_->renew_context();
  }
}

bool PageHost::loaded(ports::WindowId window) const {
  return page(window).loaded;
}

void PageHost::when_loaded(ports::WindowId window, std::function<void()> task) {
  Page& waited = page(window);
  // On a loaded page the task runs inside this call, otherwise later from on_ready.
  if (waited.loaded) {
    task();
    return;
  }
  waited.on_loaded.push_back(std::move(task));
}

void PageHost::send(ports::WindowId window, const std::string& script) {
  Page& target = page(window);
  if (!target.loaded) {
    target.queued.push_back(script);
    return;
  }
  // A loaded page has a view: the flag is set only by that view's callback and cleared in
  // drop_view.
  target.view->run_script(script);
}

void PageHost::set_color_scheme(std::string_view scheme) {
  // Kept for views made later; make_view applies it.
  color_scheme_ = scheme;
  for (const auto& page : pages_) {
    if (page->view != nullptr) {
      page->view->set_color_scheme(scheme);
    }
  }
}

void PageHost::page_hidden(ports::WindowId window) {
  // Without this option no timer is ever started, which is why check_drop can call it unchecked.
  if (!options_.page_time_left) {
    return;
  }
  Page& hidden = page(window);
  hidden.hidden_at = std::chrono::steady_clock::now();
  schedule_drop(hidden, options_.page_time_left(std::chrono::milliseconds::zero()));
}

void PageHost::schedule_drop(Page& page, std::chrono::milliseconds after) {
  // Keeps one timer per page, so hiding again restarts the wait.
  if (page.drop_source != 0) {
    g_source_remove(page.drop_source);
    page.drop_source = 0;
  }
  // A negative time is raised to 0, as the cast to guint would turn -5 into a wait of weeks.
  page.drop_source = g_timeout_add(
      static_cast<guint>(std::max<std::chrono::milliseconds::rep>(after.count(), 0)),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Page*>(data);
        // Cleared before the check, because check_drop may schedule a new timer: schedule_drop
        // must not remove the source now running, nor may the new id be overwritten afterwards.
        self->drop_source = 0;
        self->host->check_drop(*self);
        return G_SOURCE_REMOVE;
      },
      &page);
}

void PageHost::check_drop(Page& page) const {
  if (options_.nothing_to_drop && options_.nothing_to_drop(page.id)) {
    return;  // asked again when it next hides
  }
  const auto hidden_for = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - page.hidden_at);
  // Asked again with the real hidden time, as the answer may have changed since the timer was set.
  // With 2000 ms left, another timer of 2000 ms follows; at 0 or less the window is dropped.
  const auto left = options_.page_time_left(hidden_for);
  if (left.count() > 0) {
    schedule_drop(page, left);
    return;
  }
  if (options_.drop_window) {
    options_.drop_window(page.id);
  }
}

}  // namespace tobrin::platform
