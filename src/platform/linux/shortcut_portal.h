// The shortcut through the GlobalShortcuts portal
// (org.freedesktop.portal.Desktop), the desktop's own global shortcut service
// on Wayland. A portal session binds its shortcuts once, so every registered
// combination is one session binding the shortcut "capture": a change binds
// the new combination in a new session before the old one is closed. The
// desktop's press and release arrive as Activated and Deactivated.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/hotkeys.h"
#include "platform/linux/glib_ptr.h"

namespace tobrin::platform {

struct PortalShortcutOptions {
  // Told to the portal's host registry where it has one: the portal keeps
  // shortcuts per application and refuses a session without an app id.
  std::string app_id;
  // What the desktop lists the shortcut as.
  std::string description;
  // A method's reply, and the answer to a session request.
  std::chrono::milliseconds call_timeout{5000};
  // The answer to a binding, which may wait for the user in a dialog.
  std::chrono::milliseconds bind_timeout{60000};
};

class PortalHotkeys final : public ports::Hotkeys {
 public:
  // Null when no portal on `bus` offers global shortcuts or it opens no
  // session. Key events arrive on the thread-default main context of the
  // caller (the main loop in the program); registration waits for the
  // portal's answers on a private context, so it never runs the caller's.
  static std::unique_ptr<PortalHotkeys> open(GDBusConnection* bus, PortalShortcutOptions options);

  ~PortalHotkeys() override;
  PortalHotkeys(const PortalHotkeys&) = delete;
  PortalHotkeys& operator=(const PortalHotkeys&) = delete;
  PortalHotkeys(PortalHotkeys&&) = delete;
  PortalHotkeys& operator=(PortalHotkeys&&) = delete;

  void set_handler(ports::HotkeyHandler handler) override;
  // False for a string with no trigger form, and when the desktop did not
  // bind the shortcut (refused, cancelled by the user, no answer).
  bool register_shortcut(std::string_view accelerator) override;
  // Closes the combination's session.
  bool unregister_shortcut(std::string_view accelerator) override;
  // "portal", with the keys as the desktop describes them.
  ports::ShortcutSetup setup() override;

 private:
  struct Session {
    std::string accelerator;
    std::string handle;
    std::string trigger;  // the desktop's description of the keys
  };

  PortalHotkeys(GDBusConnection* bus, PortalShortcutOptions options);
  std::optional<std::string> create_session();
  std::optional<std::string> bind(const std::string& session, std::string_view accelerator);
  void close_session(const std::string& handle);
  std::string next_token();
  std::string request_path(const std::string& token) const;
  static void on_signal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* signal, GVariant* parameters,
                        gpointer self);

  ObjectPtr<GDBusConnection> bus_;
  PortalShortcutOptions options_;
  std::string sender_element_;  // the bus name as a path element
  unsigned next_token_ = 0;
  std::optional<std::string> unbound_session_;
  std::vector<Session> sessions_;
  ports::HotkeyHandler handler_;
  guint subscription_ = 0;
};

}  // namespace tobrin::platform
