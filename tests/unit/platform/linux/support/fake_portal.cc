/*
 * Plays the desktop portal's global shortcuts on top of a FakeBusService, with behaviour_ choosing
 * what it offers and refuses. A client may register an app id, then creates a session and binds
 * shortcuts in it; each of the last two calls returns a request path, and the result comes as a
 * Response signal on that path. The handlers run in the service's thread and record calls,
 * sessions and binds, which the test's thread reads back. Tests can also hold bind answers and
 * release them later, or send key and trigger signals. mutex_ guards the shared records and is let
 * go before signals are emitted.
 */
#include "fake_portal.h"

#include <algorithm>
#include <stdexcept>

namespace tobrin::testing {
namespace {

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";

// Request is described here but not exported as an object: its Response is simply emitted on the
// request's path.
constexpr const char* portal_xml =
    "<node>"
    " <interface name='org.freedesktop.portal.GlobalShortcuts'>"
    "  <method name='CreateSession'>"
    "   <arg type='a{sv}' name='options' direction='in'/>"
    "   <arg type='o' name='handle' direction='out'/>"
    "  </method>"
    "  <method name='BindShortcuts'>"
    "   <arg type='o' name='session_handle' direction='in'/>"
    "   <arg type='a(sa{sv})' name='shortcuts' direction='in'/>"
    "   <arg type='s' name='parent_window' direction='in'/>"
    "   <arg type='a{sv}' name='options' direction='in'/>"
    "   <arg type='o' name='request_handle' direction='out'/>"
    "  </method>"
    "  <signal name='Activated'>"
    "   <arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/>"
    "  </signal>"
    "  <signal name='Deactivated'>"
    "   <arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/>"
    "  </signal>"
    "  <signal name='ShortcutsChanged'>"
    "   <arg type='o'/><arg type='a(sa{sv})'/>"
    "  </signal>"
    "  <property name='version' type='u' access='read'/>"
    " </interface>"
    " <interface name='org.freedesktop.host.portal.Registry'>"
    "  <method name='Register'>"
    "   <arg type='s' name='app_id' direction='in'/>"
    "   <arg type='a{sv}' name='options' direction='in'/>"
    "  </method>"
    " </interface>"
    " <interface name='org.freedesktop.portal.Session'>"
    "  <method name='Close'/>"
    " </interface>"
    " <interface name='org.freedesktop.portal.Request'>"
    "  <signal name='Response'>"
    "   <arg type='u' name='response'/><arg type='a{sv}' name='results'/>"
    "  </signal>"
    " </interface>"
    "</node>";

// Reads a string from an a{sv} dictionary. A missing key and a value of another type both give an
// empty string.
std::string option(GVariant* options, const char* key) {
  const gchar* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) != FALSE ? std::string(value) : std::string();
}

}  // namespace

// An interface switched off in behaviour_ is not exported at all, so GDBus itself answers calls to
// it with an error. The name is claimed last, when everything a client could ask for is in place.
FakePortal::FakePortal(Behaviour behaviour)
    : behaviour_(std::move(behaviour)), service_(portal_xml) {
  if (behaviour_.registry) {
    service_.export_interface(portal_path, "org.freedesktop.host.portal.Registry",
                              [this](const std::string& /*sender*/, const std::string& /*path*/,
                                     const std::string& /*method*/, GVariant* parameters,
                                     GDBusMethodInvocation* invocation) {
                                const gchar* app_id = nullptr;
                                g_variant_get(parameters, "(&s@a{sv})", &app_id, nullptr);
                                const std::scoped_lock lock(mutex_);
                                // The call is recorded before the check, so a size of 1 means that
                                // it came first. A read of the version property counts as well:
                                // Register after it finds a size of 2, is refused and leaves
                                // app_id_ unchanged.
                                calls_.emplace_back("Register");
                                // Only before any other call, as the portal says.
                                if (calls_.size() > 1) {
                                  g_dbus_method_invocation_return_dbus_error(
                                      invocation, "org.freedesktop.portal.Error.InvalidArgument",
                                      "Registered too late");
                                  return;
                                }
                                app_id_ = app_id;
                                g_dbus_method_invocation_return_value(invocation, nullptr);
                              });
  }
  if (behaviour_.global_shortcuts) {
    service_.export_interface(
        portal_path, shortcuts_interface,
        [this](const std::string& sender, const std::string& /*path*/, const std::string& method,
               GVariant* parameters, GDBusMethodInvocation* invocation) {
          on_portal(sender, method, parameters, invocation);
        },
        [this](const std::string& property) -> GVariant* {
          const std::scoped_lock lock(mutex_);
          // Property reads go into the same list as method calls, so a test can check their order.
          calls_.push_back(property);
          return property == "version" ? g_variant_new_uint32(1) : nullptr;
        });
  }
  if (!service_.own("org.freedesktop.portal.Desktop")) {
    throw std::runtime_error("the portal's name is taken");
  }
}

FakePortal::~FakePortal() {
  // service_ is a member and its thread still runs while this body does, hence the lock. Answers
  // that were held and not released still own a reference, which is dropped here.
  const std::scoped_lock lock(mutex_);
  for (const Held& held : held_) {
    g_variant_unref(held.response);
  }
}

void FakePortal::on_portal(const std::string& sender, const std::string& method,
                           GVariant* parameters, GDBusMethodInvocation* invocation) {
  {
    // The lock ends with this block because create_session and bind_shortcuts take it themselves.
    const std::scoped_lock lock(mutex_);
    calls_.push_back(method);
  }
  if (method == "CreateSession") {
    create_session(sender, parameters, invocation);
  } else if (method == "BindShortcuts") {
    bind_shortcuts(sender, parameters, invocation);
  } else {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
  }
}

void FakePortal::create_session(const std::string& sender, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  // Refused before anything is exported or stored; the attempt shows only in calls_.
  if (behaviour_.refuse_sessions) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.portal.Error.NotAllowed", "An app id is required");
    return;
  }
  GVariant* options = g_variant_get_child_value(parameters, 0);
  const std::string element = sender_path_element(sender);
  // The path follows from the caller's name and token, so a client can work it out and subscribe
  // before it calls. Sender ":1.42" with token "t1" gives
  // /org/freedesktop/portal/desktop/request/1_42/t1; the session's path is built the same way from
  // its own token.
  const std::string request =
      std::string(portal_path) + "/request/" + element + "/" + option(options, "handle_token");
  const std::string handle = std::string(portal_path) + "/session/" + element + "/" +
                             option(options, "session_handle_token");
  g_variant_unref(options);

  Session session{
      .handle = handle, .owner = sender, .registration = 0, .bound = false, .open = true};
  // This already runs in the service's thread, so the registration happens at once, and no Close
  // can come in before the session is stored below.
  session.registration = service_.export_interface(
      handle, "org.freedesktop.portal.Session",
      [this](const std::string& /*sender*/, const std::string& path, const std::string& /*method*/,
             GVariant* /*parameters*/, GDBusMethodInvocation* close) {
        const std::scoped_lock lock(mutex_);
        // Close is the only method of this interface, so its name is not checked. The session is
        // marked and stays in sessions_, so a later bind still finds it and is refused.
        if (Session* closed = find(path)) {
          closed->open = false;
        }
        g_dbus_method_invocation_return_value(close, nullptr);
      });
  {
    const std::scoped_lock lock(mutex_);
    sessions_.push_back(session);
  }
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  // The handle travels as a string value here, not as an object path.
  g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(handle.c_str()));
  // The answer before the reply, as a fast backend makes it happen.
  service_.emit(sender, request, "org.freedesktop.portal.Request", "Response",
                g_variant_new("(ua{sv})", 0U, &results));
  // Signal and reply leave on one connection, so the caller gets them in that order. A client that
  // subscribes only after it has read the path from the reply misses the Response.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
}

void FakePortal::bind_shortcuts(const std::string& sender, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  const gchar* handle = nullptr;
  GVariant* shortcuts = nullptr;
  const gchar* parent = nullptr;
  GVariant* options = nullptr;
  // The & formats borrow from parameters and need no release; the @ formats return references,
  // which is why options and shortcuts are released on each way out.
  g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &handle, &shortcuts, &parent, &options);
  const std::string request = std::string(portal_path) + "/request/" + sender_path_element(sender) +
                              "/" + option(options, "handle_token");
  g_variant_unref(options);
  {
    const std::scoped_lock lock(mutex_);
    Session* session = find(handle);
    // A session takes one bind, from the connection that created it, and only while it is open.
    // Otherwise the call fails with an error and no Response follows.
    if (session == nullptr || !session->open || session->owner != sender || session->bound) {
      g_variant_unref(shortcuts);
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.InvalidArgument", "bad session");
      return;
    }
    // Set before the shortcuts are looked at, so a session whose shortcuts are all refused is used
    // up too.
    session->bound = true;
  }
  GVariantBuilder bound;
  g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  // The loop releases properties on each round, also after continue, so the body must not do it.
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
    const std::string trigger = option(properties, "preferred_trigger");
    {
      const std::scoped_lock lock(mutex_);
      // Recorded before the decision below: binds_ lists what was asked for, refused triggers
      // included.
      binds_.push_back({handle, trigger, option(properties, "description")});
    }
    bool unnamed = false;
    {
      const std::scoped_lock lock(mutex_);
      // An app id that was never registered and one registered as empty count alike.
      unnamed = behaviour_.binds_need_app_id && (!app_id_ || app_id_->empty());
    }
    // A refused shortcut is just left out of the answer; the response code does not change. With
    // two asked for and one taken, the Response carries one.
    if (behaviour_.taken.contains(trigger) || unnamed) {
      continue;
    }
    GVariantBuilder answer;
    g_variant_builder_init(&answer, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&answer, "{sv}", "description",
                          g_variant_new_string(option(properties, "description").c_str()));
    g_variant_builder_add(&answer, "{sv}", "trigger_description",
                          g_variant_new_string(described(trigger).c_str()));
    g_variant_builder_add(&bound, "(sa{sv})", id, &answer);
  }
  g_variant_unref(shortcuts);
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
  // Sinking the floating reference makes this function the owner, so the response survives the
  // emit or can wait in held_. Whoever sends it or discards it drops the reference.
  GVariant* response =
      g_variant_ref_sink(g_variant_new("(ua{sv})", behaviour_.bind_response, &results));
  std::unique_lock lock(mutex_);
  // Holding wins over answer_binds. With both off, no Response is sent and the client is left
  // waiting.
  if (behaviour_.hold_binds) {
    held_.push_back({sender, request, response});
  } else {
    lock.unlock();
    if (behaviour_.answer_binds) {
      service_.emit(sender, request, "org.freedesktop.portal.Request", "Response", response);
    }
    g_variant_unref(response);
  }
  // The caller gets its request path in all three cases. The held branch still has the lock here,
  // so release_binds cannot send the Response ahead of this reply; an immediate answer goes out
  // before it.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
}

// Call with mutex_ held. The pointer leads into sessions_, which create_session appends to, so use
// it under the same lock and copy what is needed later.
FakePortal::Session* FakePortal::find(const std::string& handle) {
  for (Session& session : sessions_) {
    if (session.handle == handle) {
      return &session;
    }
  }
  return nullptr;
}

// Has no value until a Register was accepted, which keeps that case apart from an empty app id.
std::optional<std::string> FakePortal::registered_app_id() const {
  const std::scoped_lock lock(mutex_);
  return app_id_;
}

// Method names and property reads in order of arrival, refused calls included; a session's Close
// is not among them.
std::vector<std::string> FakePortal::calls() const {
  const std::scoped_lock lock(mutex_);
  return calls_;
}

void FakePortal::hold_binds(bool hold) {
  const std::scoped_lock lock(mutex_);
  // Applies to binds still to come; those already held wait for release_binds.
  behaviour_.hold_binds = hold;
}

void FakePortal::release_binds() {
  std::vector<Held> held;
  {
    const std::scoped_lock lock(mutex_);
    // The answers are taken out under the lock and sent without it, in the order they came in.
    // Each goes out once, and as the hold flag stays as it is, later binds are held again.
    held.swap(held_);
  }
  for (const Held& each : held) {
    service_.emit(each.sender, each.request, "org.freedesktop.portal.Request", "Response",
                  each.response);
    g_variant_unref(each.response);
  }
}

std::size_t FakePortal::held_binds() const {
  const std::scoped_lock lock(mutex_);
  return held_.size();
}

std::vector<FakePortal::Bound> FakePortal::binds() const {
  const std::scoped_lock lock(mutex_);
  return binds_;
}

// Lists handles in order of creation and skips the sessions that were closed.
std::vector<std::string> FakePortal::open_sessions() const {
  const std::scoped_lock lock(mutex_);
  std::vector<std::string> open;
  for (const Session& session : sessions_) {
    if (session.open) {
      open.push_back(session.handle);
    }
  }
  return open;
}

std::string FakePortal::session_of(const std::string& trigger) const {
  const std::scoped_lock lock(mutex_);
  // Searched from the back, so when a trigger was bound again in a newer session, the newer one is
  // found. Refused binds match as well.
  const auto last = std::find_if(binds_.rbegin(), binds_.rend(),
                                 [&](const Bound& bind) { return bind.trigger == trigger; });
  return last != binds_.rend() ? last->session : std::string();
}

// Goes to the session's owner alone; for an unknown session the owner is empty and emit
// broadcasts. The open flag is not consulted, so a test can send a key for a closed session.
// session must be a valid object path, because the o format accepts nothing else.
void FakePortal::key(const std::string& session, const std::string& id, bool pressed) {
  std::string owner;
  {
    const std::scoped_lock lock(mutex_);
    const Session* found = find(session);
    owner = found != nullptr ? found->owner : std::string();
  }
  service_.emit(owner, portal_path, shortcuts_interface, pressed ? "Activated" : "Deactivated",
                g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(),
                              static_cast<guint64>(g_get_monotonic_time() / 1000),
                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
}

// Broadcasts new trigger text for the shortcut with the id "capture" and changes no record:
// session_of still finds the session by the trigger it was bound with. Receivers tell whose
// shortcut it is by the session handle in the signal.
void FakePortal::change_trigger(const std::string& session, const std::string& trigger) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "trigger_description",
                        g_variant_new_string(described(trigger).c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", "capture", &properties);
  service_.emit({}, portal_path, shortcuts_interface, "ShortcutsChanged",
                g_variant_new("(oa(sa{sv}))", session.c_str(), &shortcuts));
}

}  // namespace tobrin::testing
