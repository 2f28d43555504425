/*
 * Binds key combinations through the desktop portal over D-Bus and passes on their presses and
 * releases. register_shortcut adds an attempt that goes through two portal requests in turn,
 * create_session and then bind; it leaves attempts_ through finish, and only a bound one gets an
 * entry in sessions_. The answers arrive in callbacks that hold an iterator to their attempt, so
 * an attempt must stay in the list until its answer is handled. on_signal finds the combination
 * for a portal signal by its session handle.
 */
#include "platform/linux/shortcut/shortcut_portal.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/util/log.h"
#include "platform/linux/base/dbus_timeout.h"
#include "platform/linux/rules/desktop_session.h"
#include "platform/linux/shortcut/portal_request.h"

namespace tobrin::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
// The same id serves every session, so the session handle, not this id, tells the combinations
// apart.
constexpr const char* shortcut_id = "capture";

// Portal response codes: 0 success, 1 cancelled by the user, 2 other.
constexpr guint32 response_success = 0;

// With start_portal off, a call to a portal that is not running fails instead of making the bus
// start one.
GDBusCallFlags call_flags(const PortalShortcutOptions& options) {
  return options.start_portal ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START;
}

// Nullopt stands for a failed call as well as for a value that is not a uint32; open gives up on
// both.
std::optional<guint32> portal_version(GDBusConnection* bus, const PortalShortcutOptions& options) {
  ErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
      call_flags(options), dbus_timeout_ms(options.call_timeout), nullptr, out_param(error)));
  if (!reply) {
    util::log_debug(util::LogArea::shortcut,
                    [&] { return std::string("no global shortcuts portal: ") + error->message; });
    return std::nullopt;
  }
  // Properties.Get wraps the value in a variant, hence the (v) reply. Unpacking it yields a new
  // reference, which is handed to a VariantPtr so that the early return below releases it too.
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  const VariantPtr value(boxed);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
    return std::nullopt;
  }
  return g_variant_get_uint32(value.get());
}

// A host application names itself before its first call to the portal (a
// later Register is refused as "too late"), the version read included.
// Portals before 1.19 have no registry and take the name from the systemd
// scope the program runs in; started elsewhere (a terminal, autostart) it
// has none, and such a portal binds nothing for it.
void register_app_id(GDBusConnection* bus, const PortalShortcutOptions& options) {
  ErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus, portal_name, portal_path, "org.freedesktop.host.portal.Registry", "Register",
      g_variant_new("(sa{sv})", options.app_id.c_str(), nullptr), nullptr, call_flags(options),
      dbus_timeout_ms(options.call_timeout), nullptr, out_param(error)));
  // A failure is only logged: a portal without the registry may still offer shortcuts, which the
  // version read in open then decides.
  if (!reply) {
    util::log_debug(util::LogArea::shortcut,
                    [&] { return std::string("no host registry: ") + error->message; });
  }
}

// Turns a unique bus name into the form the portal uses in request paths: the colon is dropped and
// dots become underscores, so ":1.42" gives "1_42".
std::string path_element(std::string_view name) {
  std::string element;
  for (const char c : name) {
    if (c == ':') {
      continue;
    }
    element += c == '.' ? '_' : c;
  }
  return element;
}

// The trigger description of the bound shortcut, nullopt when it is not in
// the answer.
std::optional<std::string> bound_trigger(GVariant* shortcuts) {
  // Null is a normal input here: it is what the lookup in bound_description yields when the answer
  // has no "shortcuts" entry of this type.
  if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) {
    return std::nullopt;
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
    if (std::string_view(id) != shortcut_id) {
      continue;
    }
    const gchar* trigger = nullptr;
    // Copied out because trigger points into properties, which is released before the return. A
    // shortcut listed without a description gives an empty string, not nullopt, so it still counts
    // as bound.
    std::string description;
    if (g_variant_lookup(properties, "trigger_description", "&s", &trigger) != FALSE) {
      description = trigger;
    }
    g_variant_unref(properties);  // the loop's own reference is dropped only on the next turn
    return description;
  }
  return std::nullopt;
}

// The keys the desktop bound, as it describes them; nullopt when it did not
// bind the shortcut (refused, cancelled by the user, no answer, unbound).
std::optional<std::string> bound_description(const std::optional<PortalAnswer>& answer) {
  if (!answer) {
    return std::nullopt;
  }
  if (answer->response != response_success) {
    util::log_failure(util::LogArea::shortcut, "the desktop did not bind the shortcut");
    return std::nullopt;
  }
  const VariantPtr bound(
      g_variant_lookup_value(answer->results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
  auto description = bound_trigger(bound.get());
  if (!description) {
    util::log_failure(util::LogArea::shortcut, "the desktop left the shortcut unbound");
  }
  return description;
}

}  // namespace

std::unique_ptr<PortalHotkeys> PortalHotkeys::open(GDBusConnection* bus,
                                                   PortalShortcutOptions options) {
  register_app_id(bus, options);
  const auto version = portal_version(bus, options);
  // Version 0 is treated like a missing interface, and the caller gets null instead of an object
  // that could bind nothing.
  if (!version || *version == 0) {
    return nullptr;
  }
  return std::unique_ptr<PortalHotkeys>(new PortalHotkeys(bus, std::move(options)));
}

// The subscription keeps a plain pointer to this object, so the object must not move and has to
// unsubscribe before it goes. No signal name is given, so every signal of the interface at the
// portal's path reaches on_signal.
PortalHotkeys::PortalHotkeys(GDBusConnection* bus, PortalShortcutOptions options)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      options_(std::move(options)),
      sender_element_(path_element(g_dbus_connection_get_unique_name(bus))) {
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), portal_name, shortcuts_interface, nullptr, portal_path, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalHotkeys::on_signal, this, nullptr);
}

PortalHotkeys::~PortalHotkeys() {
  g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  // An attempt past CreateSession already has an open session that is not in sessions_ yet, so it
  // needs closing here. The done callbacks of unfinished attempts are not called.
  for (const Attempt& attempt : attempts_) {
    if (!attempt.session.empty()) {
      close_session(attempt.session);
    }
  }
  for (const Session& session : sessions_) {
    close_session(session.handle);
  }
  // close_session only queues its message; the flush sends the messages out before the reference
  // to the bus is dropped, as the program may be about to exit.
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void PortalHotkeys::set_handler(ports::HotkeyHandler handler) {
  handler_ = std::move(handler);
}

void PortalHotkeys::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  // Checked before an attempt exists, because bind later dereferences the same conversion without
  // a test.
  if (!platform::portal_trigger(accelerator)) {
    done(ports::Registration::taken);
    return;
  }
  // A combination that is already bound is answered at once and opens no second session.
  if (std::any_of(sessions_.begin(), sessions_.end(),
                  [&](const Session& session) { return session.accelerator == accelerator; })) {
    done(ports::Registration::registered);
    return;
  }
  attempts_.push_back({.accelerator = std::string(accelerator),
                       .done = std::move(done),
                       .session = std::string(),
                       .request = nullptr});
  // The callbacks keep this iterator across main loop turns. attempts_ is a std::list, so adding
  // or erasing other attempts leaves it valid; a vector would not.
  create_session(std::prev(attempts_.end()));
}

bool PortalHotkeys::unregister_shortcut(std::string_view accelerator) {
  const auto found = std::find_if(sessions_.begin(), sessions_.end(), [&](const Session& session) {
    return session.accelerator == accelerator;
  });
  if (found == sessions_.end()) {
    return false;
  }
  // The handle belongs to the entry erased next, so the close has to come first.
  close_session(found->handle);
  sessions_.erase(found);
  return true;
}

ports::ShortcutSetup PortalHotkeys::setup() {
  ports::ShortcutSetup setup{.mechanism = ports::ShortcutMechanism::desktop_request,
                             .instructions = std::nullopt,
                             .needs_agreement = false,
                             .agreed = false,
                             .status = ports::ShortcutStatus::held,
                             .desktop_name = {}};
  // A bound session outweighs running attempts: while a change of keys waits for its answer, the
  // status stays held. With several sessions the instructions come from the one bound last, and
  // they stay unset if it has no description.
  if (sessions_.empty()) {
    setup.status =
        attempts_.empty() ? ports::ShortcutStatus::not_held : ports::ShortcutStatus::waiting;
  } else if (!sessions_.back().trigger.empty()) {
    setup.instructions = sessions_.back().trigger;
  }
  return setup;
}

// The process id and a counter keep tokens distinct within a connection. With process id 4711 the
// first registration uses "tobrin_4711_1" for its session request and, if nothing comes between,
// "tobrin_4711_2" for its binding.
std::string PortalHotkeys::next_token() {
  return "tobrin_" + std::to_string(getpid()) + "_" + std::to_string(++next_token_);
}

// The portal derives the request object's path from the sender and the handle token, so it can be
// worked out before the call: "/org/freedesktop/portal/desktop/request/1_42/tobrin_4711_1" for the
// sender ":1.42".
std::string PortalHotkeys::request_path(const std::string& token) const {
  return std::string(portal_path) + "/request/" + sender_element_ + "/" + token;
}

void PortalHotkeys::create_session(Attempts::iterator attempt) {
  const std::string token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(token.c_str()));
  attempt->request = PortalRequest::start(
      bus_.get(), request_path(token),
      {shortcuts_interface, "CreateSession", g_variant_new("(a{sv})", &options)},
      options_.call_timeout, options_.call_timeout,
      [this, attempt](std::optional<PortalAnswer> answer) {
        // A string, though it names an object (kept so for old clients).
        const gchar* handle = nullptr;
        // The handle is accepted as a string or as an object path. Without one there is no session
        // to close, so the attempt just ends as unavailable.
        if (!answer || answer->response != response_success ||
            (g_variant_lookup(answer->results.get(), "session_handle", "&s", &handle) == FALSE &&
             g_variant_lookup(answer->results.get(), "session_handle", "&o", &handle) == FALSE)) {
          util::log_failure(util::LogArea::shortcut, "the portal opened no session");
          finish(attempt, ports::Registration::unavailable);
          return;
        }
        // Stored before bind, which needs it for the call; from here on on_signal and the
        // destructor can find the session through the attempt too.
        attempt->session = handle;
        bind(attempt);
      });
}

void PortalHotkeys::bind(Attempts::iterator attempt) {
  const std::string trigger = *platform::portal_trigger(attempt->accelerator);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string(options_.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id, &properties);

  const std::string token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

  // The binding gets a token of its own and the longer bind_timeout for its answer, while the
  // method's reply is still held to call_timeout.
  attempt->request = PortalRequest::start(
      bus_.get(), request_path(token),
      {shortcuts_interface, "BindShortcuts",
       g_variant_new("(oa(sa{sv})sa{sv})", attempt->session.c_str(), &shortcuts, "", &options)},
      options_.call_timeout, options_.bind_timeout,
      [this, attempt](std::optional<PortalAnswer> answer) {
        auto description = bound_description(answer);
        if (!description) {
          // The session was opened for this one binding, so it is closed when the binding fails.
          close_session(attempt->session);
          finish(attempt, ports::Registration::unavailable);
          return;
        }
        // Entered before finish, which destroys the attempt these strings are copied from and then
        // runs the done callback, so a setup() call made there already sees the session.
        sessions_.push_back({attempt->accelerator, attempt->session, std::move(*description)});
        finish(attempt, ports::Registration::registered);
      });
}

// Ends an attempt either way. The callback is moved into a local first because erasing the attempt
// would destroy it, and the iterator must not be used afterwards.
void PortalHotkeys::finish(Attempts::iterator attempt, ports::Registration result) {
  // The answer may end this object (another way takes over): it comes last.
  const ports::RegistrationDone done = std::move(attempt->done);
  attempts_.erase(attempt);
  done(result);
}

// Sends the close without waiting for it: no callback is given, so a failure goes unnoticed and
// callers can forget the handle at once.
void PortalHotkeys::close_session(const std::string& handle) {
  g_dbus_connection_call(bus_.get(), portal_name, handle.c_str(), "org.freedesktop.portal.Session",
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
}

void PortalHotkeys::on_signal(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                              const gchar* /*path*/, const gchar* /*interface*/,
                              const gchar* signal, GVariant* parameters, gpointer self_pointer) {
  auto* self = static_cast<PortalHotkeys*>(self_pointer);
  const std::string_view name(signal);
  if (name == "ShortcutsChanged" &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
    const gchar* handle = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &handle, &changed);
    const VariantPtr shortcuts(changed);
    const auto found =
        std::find_if(self->sessions_.begin(), self->sessions_.end(),
                     [&](const Session& session) { return session.handle == handle; });
    // If the new list lacks the shortcut, the description becomes empty but the session stays
    // registered. A handle that is not in sessions_ is ignored.
    if (found != self->sessions_.end()) {
      // The user gave the shortcut other keys in the desktop's settings.
      found->trigger = bound_trigger(shortcuts.get()).value_or(std::string());
    }
    return;
  }
  // The parameter type is checked before unpacking, since g_variant_get requires a matching
  // format; other signals end here.
  const bool pressed = name == "Activated";
  if ((!pressed && name != "Deactivated") ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
    return;
  }
  const gchar* handle = nullptr;
  const gchar* id = nullptr;
  // The strings are borrowed from parameters, and the two nulls skip the timestamp and the
  // options.
  g_variant_get(parameters, "(&o&st@a{sv})", &handle, &id, nullptr, nullptr);
  if (std::string_view(id) != shortcut_id || !self->handler_) {
    return;
  }
  const auto state = pressed ? ports::KeyState::pressed : ports::KeyState::released;
  const auto found = std::find_if(self->sessions_.begin(), self->sessions_.end(),
                                  [&](const Session& session) { return session.handle == handle; });
  if (found != self->sessions_.end()) {
    self->handler_(found->accelerator, state);
    return;
  }
  // A desktop that remembers the keys may send them before its answer.
  const auto binding =
      std::find_if(self->attempts_.begin(), self->attempts_.end(),
                   [&](const Attempt& attempt) { return attempt.session == handle; });
  // An attempt still waiting for its session holds an empty string, which cannot equal an object
  // path, so only one being bound matches.
  if (binding != self->attempts_.end()) {
    self->handler_(binding->accelerator, state);
  }
}

}  // namespace tobrin::platform
