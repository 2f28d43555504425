// The page <-> native channel of one web view: the injected
// window.__TOBRIN__ object and the message handler that passes every invoke
// to the command surface with the view's window label.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/commands/command_surface.h"
#include "platform/linux/shell/page_views.h"

namespace tobrin::platform {

// The message the bridge posts (no payload) once the page's own scripts have
// run, so their event listeners exist: the load-finished of WebKit comes
// before module scripts have run, and an event sent then is lost.
inline constexpr const char* page_ready_message = "tobrinReady";

// The user script that defines window.__TOBRIN__ for the window `label`.
std::string page_bridge_script(std::string_view label);

// The script that marks the page's root element with the desktop's style,
// `data-color-scheme` "light" or "dark", which the pages' palette follows
// over the web view's own notion of it (GTK's theme only).
std::string color_scheme_script(std::string_view scheme);

// Installs the script and the "tobrin" message handler on `manager`, and
// registers `page_ready_message` (connect to its signal detail first).
// `surface` may be null until the commands are wired; every call is then
// refused with "error". Both pointers must outlive the manager. Main thread;
// the handler runs there too.
void attach_page_bridge(WebKitUserContentManager* manager, std::string_view label,
                        commands::CommandSurface* surface, const MainThreadPoster* post_to_main);

}  // namespace tobrin::platform
