// The ways a Wayland desktop can carry the shortcut, opened one by one for
// desktop::ShortcutChain: the GlobalShortcuts portal and KDE's service on the
// session bus, GNOME's custom shortcut, a compositor's configuration line,
// the desktop's keyboard settings by hand.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "core/desktop/shortcut_chain.h"
#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/rules/desktop_session.h"
#include "platform/linux/shortcut/shortcut_kglobalaccel.h"
#include "platform/linux/shortcut/shortcut_portal.h"

namespace tobrin::platform {

struct ShortcutWaysOptions {
  PortalShortcutOptions portal;
  KdeShortcutOptions kde;
  // What the desktop runs on the key press where it runs a command.
  std::string capture_command;
  // GNOME's custom shortcut: the program's id (its entry's path) and the
  // name GNOME's settings list it by.
  std::string gnome_id;
  std::string gnome_name;
};

class ShortcutWays {
 public:
  // `bus`: the session bus, or null where there is none (then only the ways
  // without a bus open).
  ShortcutWays(GDBusConnection* bus, ShortcutWaysOptions options);

  // A way without hotkeys when this desktop does not offer `mechanism` (no
  // portal, KDE's service not running, no bus).
  desktop::ShortcutWay open(ports::ShortcutMechanism mechanism) const;

 private:
  ObjectPtr<GDBusConnection> bus_;
  ShortcutWaysOptions options_;
};

}  // namespace tobrin::platform
