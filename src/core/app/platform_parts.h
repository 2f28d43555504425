// The platform facilities the core drives, handed over by reference. The
// shell (or the harness, or a test) owns them; they outlive the App.
#pragma once

#include "platform/event_sink.h"
#include "platform/hotkeys.h"
#include "platform/login_item.h"
#include "platform/selection_sources.h"
#include "platform/url_opener.h"
#include "platform/window_shell.h"

namespace tobrin::app {

struct PlatformParts {
  platform::WindowShell& windows;
  platform::EventSink& events;
  platform::UrlOpener& urls;
  platform::Hotkeys& hotkeys;
  platform::LoginItem& login_item;
  platform::Workspace& workspace;
  platform::AccessibilityReader& accessibility;
  platform::ClipboardCopier& clipboard;
};

}  // namespace tobrin::app
