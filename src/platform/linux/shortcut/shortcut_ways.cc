/*
 * Builds the object that handles hotkeys for a given shortcut mechanism. The two D-Bus mechanisms
 * need a bus and give null hotkeys without one, or when their own open finds no service; the
 * others are built without it. Options are kept here and open is const, so it can be called again
 * for another mechanism.
 */
#include "platform/linux/shortcut/shortcut_ways.h"

#include <utility>

#include "platform/linux/shortcut/hotkeys_gnome.h"
#include "platform/linux/shortcut/hotkeys_launch.h"
#include "platform/linux/shortcut/shortcut_gnome.h"

namespace tobrin::platform {

using ports::ShortcutMechanism;

ShortcutWays::ShortcutWays(GDBusConnection* bus, ShortcutWaysOptions options)
    : bus_(bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      options_(std::move(options)) {}

desktop::ShortcutWay ShortcutWays::open(ShortcutMechanism mechanism) const {
  switch (mechanism) {
    case ShortcutMechanism::desktop_request:
      return {.hotkeys = bus_ ? PortalHotkeys::open(bus_.get(), options_.portal) : nullptr,
              .desktop_entry = nullptr};
    case ShortcutMechanism::desktop_service:
      return {.hotkeys = bus_ ? KGlobalAccelHotkeys::open(bus_.get(), options_.kde) : nullptr,
              .desktop_entry = nullptr};
    case ShortcutMechanism::desktop_settings: {
      auto gnome = std::make_unique<GnomeHotkeys>(
          options_.capture_command,
          std::make_unique<GnomeCustomShortcut>(options_.gnome_id, options_.gnome_name));
      // Taken before the move below. It points at the same object that hotkeys then owns, so the
      // entry is valid just as long as hotkeys lives.
      ports::DesktopShortcut* entry = gnome.get();
      return {.hotkeys = std::move(gnome), .desktop_entry = entry};
    }
    case ShortcutMechanism::compositor_config:
    case ShortcutMechanism::by_hand:
      return {.hotkeys = std::make_unique<LaunchHotkeys>(mechanism, options_.capture_command),
              .desktop_entry = nullptr};
    case ShortcutMechanism::own_grab:
      return {};  // the program's own, outside the chain
  }
  return {};
}

}  // namespace tobrin::platform
