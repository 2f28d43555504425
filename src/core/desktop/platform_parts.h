// The platform facilities the core drives, handed over by reference. The
// shell (or the harness, or a test) owns them; they outlive the App.
#pragma once

#include "core/ports/accessible_node.h"
#include "core/ports/clipboard_desktop.h"
#include "core/ports/desktop_shortcut.h"
#include "core/ports/event_sink.h"
#include "core/ports/hotkeys.h"
#include "core/ports/login_item.h"
#include "core/ports/selection_sources.h"
#include "core/ports/url_opener.h"
#include "core/ports/window_shell.h"

namespace tobrin::desktop {

struct PlatformParts {
  ports::WindowShell& windows;
  ports::EventSink& events;
  ports::UrlOpener& urls;
  ports::Hotkeys& hotkeys;
  ports::DesktopShortcut& desktop_shortcut;
  ports::LoginItem& login_item;
  ports::Workspace& workspace;
  ports::AccessibilityDesktop& accessibility;
  ports::ClipboardDesktop& clipboard;
};

}  // namespace tobrin::desktop
