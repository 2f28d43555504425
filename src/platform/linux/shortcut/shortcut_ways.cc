#include "platform/linux/shortcut/shortcut_ways.h"

#include <utility>

#include "platform/linux/shortcut/hotkeys_wayland.h"
#include "platform/linux/shortcut/shortcut_gnome.h"

namespace tobrin::platform {

using desktop::ShortcutMechanism;

ShortcutWays::ShortcutWays(GDBusConnection* bus, ShortcutWaysOptions options)
    : bus_(bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      options_(std::move(options)) {}

std::unique_ptr<ports::Hotkeys> ShortcutWays::open(ShortcutMechanism mechanism) const {
  switch (mechanism) {
    case ShortcutMechanism::portal:
      return bus_ ? PortalHotkeys::open(bus_.get(), options_.portal) : nullptr;
    case ShortcutMechanism::kglobalaccel:
      return bus_ ? KGlobalAccelHotkeys::open(bus_.get(), options_.kde) : nullptr;
    case ShortcutMechanism::gnome_custom:
      return std::make_unique<WaylandHotkeys>(
          mechanism, options_.capture_command,
          std::make_unique<GnomeCustomShortcut>(options_.gnome_id, options_.gnome_name));
    case ShortcutMechanism::compositor:
    case ShortcutMechanism::manual:
      return std::make_unique<WaylandHotkeys>(mechanism, options_.capture_command, nullptr);
    case ShortcutMechanism::x11_grab:
      return nullptr;  // the program's own, outside the chain
  }
  return nullptr;
}

}  // namespace tobrin::platform
