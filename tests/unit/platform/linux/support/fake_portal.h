// A GlobalShortcuts portal of the test's own (org.freedesktop.portal.Desktop
// on the session bus), answering as xdg-desktop-portal does: Request objects
// at predicted paths whose Response comes before the method's reply,
// sessions that bind once, Activated/Deactivated to the session's owner.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_bus_service.h"

namespace tobrin::testing {

class FakePortal {
 public:
  struct Behaviour {
    bool global_shortcuts = true;  // offers the GlobalShortcuts interface
    bool refuse_sessions = false;  // CreateSession fails: "An app id is required"
    std::set<std::string> taken;   // triggers the desktop leaves unbound
    unsigned bind_response = 0;    // 1: the user cancelled the dialog
    bool answer_binds = true;      // false: BindShortcuts never answers
    bool hold_binds = false;       // BindShortcuts answers at release_binds()
    bool registry = true;          // offers the host registry (portal 1.19 on)
    // Binds nothing for a program that named no app id (xdg-desktop-portal
    // before 1.19 with KDE's backend, for a program outside an app scope).
    bool binds_need_app_id = false;
  };

  struct Bound {
    std::string session;
    std::string trigger;  // the preferred trigger asked for
    std::string description;
  };

  explicit FakePortal(Behaviour behaviour);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;
  FakePortal(FakePortal&&) = delete;
  FakePortal& operator=(FakePortal&&) = delete;

  // The trigger description the fake answers for a bound trigger.
  static std::string described(const std::string& trigger) { return "Keys " + trigger; }

  std::optional<std::string> registered_app_id() const;
  // The calls to the portal in order: "Register", "version" (the property
  // read), "CreateSession", "BindShortcuts".
  std::vector<std::string> calls() const;
  // From now on BindShortcuts holds its answers back (true) or sends them.
  void hold_binds(bool hold);
  // Sends the answers BindShortcuts held back.
  void release_binds();
  std::size_t held_binds() const;
  std::vector<Bound> binds() const;
  std::vector<std::string> open_sessions() const;
  // The session that bound `trigger` last, or empty.
  std::string session_of(const std::string& trigger) const;
  // The desktop's key press (true) or release of `id` in `session`.
  void key(const std::string& session, const std::string& id, bool pressed);
  // The user gave the shortcut other keys in the desktop's settings.
  void change_trigger(const std::string& session, const std::string& trigger);

 private:
  struct Session {
    std::string handle;
    std::string owner;
    unsigned registration = 0;
    bool bound = false;
    bool open = true;
  };
  void on_portal(const std::string& sender, const std::string& method, GVariant* parameters,
                 GDBusMethodInvocation* invocation);
  void create_session(const std::string& sender, GVariant* parameters,
                      GDBusMethodInvocation* invocation);
  void bind_shortcuts(const std::string& sender, GVariant* parameters,
                      GDBusMethodInvocation* invocation);
  Session* find(const std::string& handle);

  struct Held {
    std::string sender;
    std::string request;
    GVariant* response;  // owned
  };

  Behaviour behaviour_;
  mutable std::mutex mutex_;
  std::optional<std::string> app_id_;
  std::vector<std::string> calls_;
  std::vector<Held> held_;
  std::vector<Bound> binds_;
  std::vector<Session> sessions_;
  // Last, so it is the first to go: its thread runs the handlers that
  // read the members above.
  FakeBusService service_;
};

}  // namespace tobrin::testing
