// The shortcut through the GlobalShortcuts portal
// (org.freedesktop.portal.Desktop), the desktop's own global shortcut service
// on Wayland. A portal session binds its shortcuts once, so every registered
// combination is one session binding the shortcut "capture": a change binds
// the new combination in a new session before the old one is closed. The
// desktop's press and release arrive as Activated and Deactivated.
//
// The desktop may ask the user before it binds, in a dialog that can stay
// open for minutes: a registration answers when the desktop does, and the
// program's main loop runs on meanwhile (the combination bound before keeps
// working).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/hotkeys.h"
#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/shortcut/portal_request.h"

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
  // Started by the bus where it is not running yet, as a desktop's portal
  // normally is; a test's bus keeps to its own.
  bool start_portal = true;
};

class PortalHotkeys final : public ports::Hotkeys {
 public:
  // Names the program to the portal's host registry where it has one, then
  // reads the interface's version: null when no portal on `bus` offers
  // global shortcuts. Key events and the answers to registrations arrive on
  // the thread-default main context of the caller (the main loop in the
  // program).
  static std::unique_ptr<PortalHotkeys> open(GDBusConnection* bus, PortalShortcutOptions options);

  ~PortalHotkeys() override;
  PortalHotkeys(const PortalHotkeys&) = delete;
  PortalHotkeys& operator=(const PortalHotkeys&) = delete;
  PortalHotkeys(PortalHotkeys&&) = delete;
  PortalHotkeys& operator=(PortalHotkeys&&) = delete;

  void set_handler(ports::HotkeyHandler handler) override;
  // "taken" in the call for a string with no trigger form; later
  // "unavailable" when the desktop did not bind the shortcut (no session
  // for this program, refused, cancelled by the user, no answer, left
  // unbound: a portal cannot tell keys held elsewhere from a program it
  // does not know), "registered" with the keys it bound.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  // Closes the combination's session.
  bool unregister_shortcut(std::string_view accelerator) override;
  // "portal", with the keys as the desktop describes them; "waiting" while
  // the first binding is unanswered.
  ports::ShortcutSetup setup() override;

 private:
  struct Session {
    std::string accelerator;
    std::string handle;
    std::string trigger;  // the desktop's description of the keys
  };

  // A binding under way: its session once the portal opened one.
  struct Attempt {
    std::string accelerator;
    ports::RegistrationDone done;
    std::string session;
    std::shared_ptr<PortalRequest> request;
  };
  using Attempts = std::list<Attempt>;

  PortalHotkeys(GDBusConnection* bus, PortalShortcutOptions options);
  void create_session(Attempts::iterator attempt);
  void bind(Attempts::iterator attempt);
  void finish(Attempts::iterator attempt, ports::Registration result);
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
  Attempts attempts_;
  std::vector<Session> sessions_;
  ports::HotkeyHandler handler_;
  guint subscription_ = 0;
};

}  // namespace tobrin::platform
