// The web views on WebKitGTK: one web context and its settings for the
// three pages, each view with the page bridge, the drag region and the
// lock-down (no other address, no new window). The web module is built
// from this; the desktop tests and benchmarks link it directly.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/shell/page_views.h"
#include "platform/linux/shell/window_shell_gtk.h"

namespace tobrin::platform {

tl::expected<std::unique_ptr<PageViews>, std::string> make_webkit_page_views(
    const PageViewsOptions& options);

// The window's web view, made now if it was not yet (null for a window not
// declared), when the shell's views come from make_webkit_page_views.
inline WebKitWebView* web_view_of(GtkWindowShell& shell, WindowId window) {
  GtkWidget* widget = shell.page_widget(window);
  return widget == nullptr ? nullptr : WEBKIT_WEB_VIEW(widget);
}

}  // namespace tobrin::platform
