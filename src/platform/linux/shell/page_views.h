// The web views the windows show, seen from the window shell: GTK widgets
// that load one page each. WebKitGTK makes them from a module of its own
// (libtobrin-web), opened once the first view is wanted, so that the
// program's start maps GTK but not WebKit and its hundred-odd libraries.
#pragma once

#include <gtk/gtk.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/commands/command_surface.h"
#include "platform/linux/base/embedded_files.h"
#include "platform/linux/shell/window_specs.h"

namespace tobrin::platform {

// Hands a task to the main thread (queued, never run in the call).
using MainThreadPoster = std::function<void(std::function<void()>)>;

struct PageViewsOptions {
  EmbeddedFiles pages;
  // Web inspector and the developer context menu items.
  bool developer_extras = false;
};

class PageView;

struct PageViewSetup {
  const WindowSpec* spec = nullptr;
  // A view whose web process this one joins; null for the first.
  PageView* related = nullptr;
  // Where the page's calls go; must outlive the view.
  commands::CommandSurface* surface = nullptr;
  const MainThreadPoster* post_to_main = nullptr;
  // The page's own scripts have run (its listeners exist), once per load.
  std::function<void()> on_ready;
  // The page is gone until the next on_ready: a load began, or the web
  // process ended (the page is loaded again by itself).
  std::function<void()> on_unloaded;
};

class PageView {
 public:
  PageView() = default;
  // Stops every report; the widget itself goes with its window.
  virtual ~PageView() = default;
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  PageView(PageView&&) = delete;
  PageView& operator=(PageView&&) = delete;

  virtual GtkWidget* widget() = 0;
  // Starts loading the window's page (once the widget is in its window).
  virtual void load() = 0;
  // Runs `script` in the page's top frame, answer unread.
  virtual void run_script(const std::string& script) = 0;
  // Marks this page and every later load of it with the desktop's style
  // ("light" or "dark").
  virtual void set_color_scheme(std::string_view scheme) = 0;
};

class PageViews {
 public:
  PageViews() = default;
  virtual ~PageViews() = default;
  PageViews(const PageViews&) = delete;
  PageViews& operator=(const PageViews&) = delete;
  PageViews(PageViews&&) = delete;
  PageViews& operator=(PageViews&&) = delete;

  virtual std::unique_ptr<PageView> create(PageViewSetup setup) = 0;
  // Views made after this start in a new web process: the old one may still
  // be ending, and a view that joined it would lose its events.
  virtual void renew_context() = 0;
};

// Makes the views' maker, or says why it cannot (the module is missing).
using PageViewsMaker =
    std::function<tl::expected<std::unique_ptr<PageViews>, std::string>(const PageViewsOptions&)>;

}  // namespace tobrin::platform
