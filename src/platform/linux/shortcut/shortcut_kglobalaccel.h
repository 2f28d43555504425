// The shortcut through KDE's global shortcut service (org.kde.kglobalaccel,
// served by KWin on Plasma): one action, "capture", holding every registered
// combination as one of its keys. The service answers with the keys it
// really gave the action; a key another action holds comes back empty,
// which is "taken". Presses and releases arrive as the component's
// globalShortcutPressed and globalShortcutReleased, also for keys the user
// gave the action in KDE's own settings.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ports/hotkeys.h"
#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {

struct KdeShortcutOptions {
  std::string component = "tobrin";  // never ending in ".desktop": KDE reads those as entries
  std::string component_name = "Tobrin";
  std::string action = "capture";
  std::string action_name = "Add the selected word";
  std::chrono::milliseconds call_timeout{5000};
};

class KGlobalAccelHotkeys final : public ports::Hotkeys {
 public:
  // Null when the service is not running on `bus` or refuses the action.
  // Key events arrive on the thread-default main context of the caller.
  static std::unique_ptr<KGlobalAccelHotkeys> open(GDBusConnection* bus,
                                                   KdeShortcutOptions options);

  // The action stays known to KDE (the user may have changed its keys) but
  // is marked inactive, as KDE's own applications do at exit.
  ~KGlobalAccelHotkeys() override;
  KGlobalAccelHotkeys(const KGlobalAccelHotkeys&) = delete;
  KGlobalAccelHotkeys& operator=(const KGlobalAccelHotkeys&) = delete;
  KGlobalAccelHotkeys(KGlobalAccelHotkeys&&) = delete;
  KGlobalAccelHotkeys& operator=(KGlobalAccelHotkeys&&) = delete;

  void set_handler(ports::HotkeyHandler handler) override;
  // Answers in the call: "taken" for a string with no Qt key code and for a
  // key KDE did not give the action (another action holds it; the keys it
  // had stay), "unavailable" when the service did not answer.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  ports::ShortcutSetup setup() override;

 private:
  KGlobalAccelHotkeys(GDBusConnection* bus, KdeShortcutOptions options,
                      const std::string& component_path);
  ports::Registration assign(std::string_view accelerator);
  GVariant* action_id() const;
  // Gives the action exactly `keys`; answers the keys KDE assigned (0 for
  // one it refused), nullopt on a D-Bus error.
  std::optional<std::vector<int>> set_keys(const std::vector<int>& keys);
  std::vector<int> codes() const;
  std::vector<std::pair<std::string, int>>::iterator find_registered(std::string_view accelerator);
  static void on_signal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* signal, GVariant* parameters,
                        gpointer self);

  ObjectPtr<GDBusConnection> bus_;
  KdeShortcutOptions options_;
  // Plasma 6 knows only setShortcutKeys, KDE Frameworks before 5.90 only
  // setShortcut: the first answer tells which.
  bool legacy_setter_ = false;
  std::vector<std::pair<std::string, int>> registered_;  // accelerator, Qt key code
  ports::HotkeyHandler handler_;
  guint subscription_ = 0;
};

}  // namespace tobrin::platform
