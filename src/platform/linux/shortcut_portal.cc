/*
 * Binds the shortcut through the desktop portal and passes its presses and releases on to the
 * handler. open() tests the portal by creating a session; the first register_shortcut() uses that
 * session up and later ones create their own. Those requests go through RequestWait, which blocks
 * the caller on a private main context until the portal's Response signal comes or time runs out.
 * Key events take another path: on_signal() runs on the context that was the thread's default at
 * construction and finds the accelerator by session handle in sessions_, so a binding counts only
 * once it is stored there.
 */
#include "platform/linux/shortcut_portal.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/desktop/desktop_session.h"
#include "core/util/log.h"
#include "platform/linux/dbus_timeout.h"

namespace tobrin::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* shortcut_id = "capture";

// Portal response codes: 0 success, 1 cancelled by the user, 2 other.
constexpr guint32 response_success = 0;

// The portal's answer to a request: the Response signal's code and results.
struct PortalAnswer {
  // Stands for "other" until on_response() fills in the portal's own code, so an unfilled answer
  // does not read as success.
  guint32 response = 2;
  VariantPtr results;
};

// A portal method answers at once with the path of a Request object and
// later through that object's Response signal, which can come before the
// method's reply: the signal is subscribed on the predicted path first. The
// wait runs a private main context, so nothing of the caller's loop runs
// meanwhile.
class RequestWait {
 public:
  // GDBus delivers a signal or a reply to the context that is the thread's default when the
  // subscription or call is made. The push therefore has to come before subscribe(), or the
  // answers would go to the caller's loop and call() would not see them.
  RequestWait(GDBusConnection* bus, std::string request_path)
      : bus_(bus), request_path_(std::move(request_path)), context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
    subscribe(request_path_);
  }

  // Must run on the constructing thread with no other context left pushed since: GLib pops
  // thread-default contexts in reverse order of pushing.
  ~RequestWait() {
    for (const guint id : subscriptions_) {
      g_dbus_connection_signal_unsubscribe(bus_, id);
    }
    // Dispatches what is queued (a subscription that is gone calls nothing).
    while (g_main_context_iteration(context_, FALSE) != FALSE) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  RequestWait(const RequestWait&) = delete;
  RequestWait& operator=(const RequestWait&) = delete;
  RequestWait(RequestWait&&) = delete;
  RequestWait& operator=(RequestWait&&) = delete;

  // Calls `method` with `parameters` (a floating reference, consumed) and
  // waits for the answer; nullopt on a D-Bus error or no answer in time.
  std::optional<PortalAnswer> call(const char* interface, const char* method, GVariant* parameters,
                                   std::chrono::milliseconds call_timeout,
                                   std::chrono::milliseconds answer_timeout) {
    ObjectPtr<GCancellable> cancellable(g_cancellable_new());
    g_dbus_connection_call(bus_, portal_name, portal_path, interface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                           dbus_timeout_ms(call_timeout), cancellable.get(), &RequestWait::on_reply,
                           this);
    // The clock starts with the call, so the answer's time includes the reply's. With the default
    // options a binding has 5 s for the reply and 60 s from the same start for the user's choice.
    GSource* timer = g_timeout_source_new(static_cast<guint>(dbus_timeout_ms(answer_timeout)));
    g_source_set_callback(
        timer,
        [](gpointer self) -> gboolean {
          static_cast<RequestWait*>(self)->timed_out_ = true;
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // Only context_ is iterated below, so a timer on the default context would not fire during the
    // wait.
    g_source_attach(timer, context_);
    // The reply is always awaited: its callback refers to this object.
    while (!replied_ || (!answer_ && !failed_ && !timed_out_)) {
      // Cancelling makes GDBus finish the call with an error, so on_reply() still runs and the
      // loop can end. Leaving earlier would let the callback write to a destroyed object.
      if (timed_out_ && !replied_) {
        g_cancellable_cancel(cancellable.get());
      }
      g_main_context_iteration(context_, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    if (failed_) {
      util::log_failure(util::LogArea::shortcut, std::string("the portal refused ") + method);
      return std::nullopt;
    }
    if (!answer_) {
      util::log_failure(util::LogArea::shortcut,
                        std::string("the portal did not answer ") + method + " in time");
    }
    return std::move(answer_);
  }

 private:
  void subscribe(const std::string& path) {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, portal_name, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &RequestWait::on_response, this, nullptr));
  }

  static void on_reply(GObject* source, GAsyncResult* result, gpointer self_pointer) {
    auto* self = static_cast<RequestWait*>(self_pointer);
    self->replied_ = true;
    ErrorPtr error;
    const VariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out_param(error)));
    if (!reply) {
      // After the timer has fired the error is taken as the cancellation from call(), which then
      // logs a missing answer and not a refusal.
      self->failed_ = !self->timed_out_;
      if (error && !self->timed_out_) {
        util::log_debug(util::LogArea::shortcut,
                        [&] { return std::string("portal error: ") + error->message; });
      }
      return;
    }
    // Points into the reply, so it is copied to request_path_ before the reply is freed.
    const gchar* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // Portals older than the predicted path answer on another one.
    if (handle != nullptr && self->request_path_ != handle && !self->answer_) {
      self->request_path_ = handle;
      self->subscribe(self->request_path_);
    }
  }

  static void on_response(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                          const gchar* /*path*/, const gchar* /*interface*/,
                          const gchar* /*signal*/, GVariant* parameters, gpointer self_pointer) {
    auto* self = static_cast<RequestWait*>(self_pointer);
    // The first well-formed answer wins. One of another type is ignored, and the wait goes on
    // until the timer.
    if (self->answer_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      return;
    }
    PortalAnswer answer;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
    answer.results.reset(results);
    self->answer_ = std::move(answer);
  }

  GDBusConnection* bus_;
  std::string request_path_;
  GMainContext* context_;
  std::vector<guint> subscriptions_;
  bool replied_ = false;
  bool failed_ = false;
  bool timed_out_ = false;
  std::optional<PortalAnswer> answer_;
};

// Asks for the interface's version property: the portal service can run without this interface,
// and then the read fails and the result is nullopt.
std::optional<guint32> portal_version(GDBusConnection* bus, std::chrono::milliseconds timeout) {
  ErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, dbus_timeout_ms(timeout), nullptr, out_param(error)));
  if (!reply) {
    util::log_debug(util::LogArea::shortcut,
                    [&] { return std::string("no global shortcuts portal: ") + error->message; });
    return std::nullopt;
  }
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  const VariantPtr value(boxed);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
    return std::nullopt;
  }
  return g_variant_get_uint32(value.get());
}

// A host application names itself before its first portal call; portals
// without the registry take the name from the systemd scope instead.
void register_app_id(GDBusConnection* bus, const std::string& app_id,
                     std::chrono::milliseconds timeout) {
  // A failure is only logged, since open() lets the session request decide whether the portal can
  // be used.
  ErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus, portal_name, portal_path, "org.freedesktop.host.portal.Registry", "Register",
      g_variant_new("(sa{sv})", app_id.c_str(), nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE,
      dbus_timeout_ms(timeout), nullptr, out_param(error)));
  if (!reply) {
    util::log_debug(util::LogArea::shortcut,
                    [&] { return std::string("no host registry: ") + error->message; });
  }
}

// Builds the sender part of a request path as the portal does: the unique name ":1.42" becomes
// "1_42".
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
  // The lookup in bind() gives null when the key is missing or has another type, so both end as
  // unbound.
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
    // Stays empty for a shortcut that is bound without a description, which is not the same as
    // nullopt, not bound.
    std::string description;
    if (g_variant_lookup(properties, "trigger_description", "&s", &trigger) != FALSE) {
      description = trigger;
    }
    g_variant_unref(properties);  // the loop's own reference is dropped only on the next turn
    return description;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<PortalHotkeys> PortalHotkeys::open(GDBusConnection* bus,
                                                   PortalShortcutOptions options) {
  const auto version = portal_version(bus, options.call_timeout);
  if (!version || *version == 0) {
    return nullptr;
  }
  register_app_id(bus, options.app_id, options.call_timeout);
  std::unique_ptr<PortalHotkeys> hotkeys(new PortalHotkeys(bus, std::move(options)));
  // A portal that opens no session (no app id for this program) is no use.
  hotkeys->unbound_session_ = hotkeys->create_session();
  if (!hotkeys->unbound_session_) {
    return nullptr;
  }
  return hotkeys;
}

PortalHotkeys::PortalHotkeys(GDBusConnection* bus, PortalShortcutOptions options)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      options_(std::move(options)),
      sender_element_(path_element(g_dbus_connection_get_unique_name(bus))) {
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), portal_name, shortcuts_interface, nullptr, portal_path, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalHotkeys::on_signal, this, nullptr);
}

PortalHotkeys::~PortalHotkeys() {
  // Unsubscribing comes first so that closing the sessions cannot lead back into on_signal().
  g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  if (unbound_session_) {
    close_session(*unbound_session_);
  }
  for (const Session& session : sessions_) {
    close_session(session.handle);
  }
  // close_session() only queues its messages; without the flush they could be lost if the program
  // exits right after.
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void PortalHotkeys::set_handler(ports::HotkeyHandler handler) {
  handler_ = std::move(handler);
}

// Blocks until the portal has answered, with the default timeouts up to about 65 s when a session
// has to be created first. On failure sessions_ is unchanged, so older combinations keep working.
bool PortalHotkeys::register_shortcut(std::string_view accelerator) {
  // bind() dereferences the same conversion unchecked, so this test must come first.
  if (!desktop::portal_trigger(accelerator)) {
    return false;
  }
  // A repeated accelerator succeeds without another request, so accelerators in sessions_ stay
  // unique and unregister_shortcut() has one match at most.
  if (std::ranges::any_of(
          sessions_, [&](const Session& session) { return session.accelerator == accelerator; })) {
    return true;
  }
  // Emptied at once, so the session is used for one binding only, even if that fails: the next
  // attempt creates a new one.
  std::optional<std::string> session = std::exchange(unbound_session_, std::nullopt);
  if (!session) {
    session = create_session();
    if (!session) {
      return false;
    }
  }
  auto trigger = bind(*session, accelerator);
  if (!trigger) {
    // The handle is stored nowhere else, so this is the last chance to close the session.
    close_session(*session);
    return false;
  }
  // Added at the end: setup() takes the last element as the current binding.
  sessions_.push_back({std::string(accelerator), std::move(*session), std::move(*trigger)});
  return true;
}

bool PortalHotkeys::unregister_shortcut(std::string_view accelerator) {
  const auto found = std::ranges::find(sessions_, accelerator, &Session::accelerator);
  if (found == sessions_.end()) {
    return false;
  }
  close_session(found->handle);
  sessions_.erase(found);
  return true;
}

ports::ShortcutSetup PortalHotkeys::setup() {
  ports::ShortcutSetup setup{.mechanism = "portal",
                             .instructions = std::nullopt,
                             .needs_agreement = false,
                             .agreed = false};
  // An empty trigger means the desktop gave no description, so the instructions stay unset instead
  // of becoming an empty text.
  if (!sessions_.empty() && !sessions_.back().trigger.empty()) {
    setup.instructions = sessions_.back().trigger;
  }
  return setup;
}

// The counter makes each request's path distinct within this object: the third token of process
// 4321 is "tobrin_4321_3".
std::string PortalHotkeys::next_token() {
  return "tobrin_" + std::to_string(getpid()) + "_" + std::to_string(++next_token_);
}

// Has to match the path the portal builds from sender and token: for ":1.42" and "tobrin_4321_3"
// it ends in "/request/1_42/tobrin_4321_3".
std::string PortalHotkeys::request_path(const std::string& token) const {
  return std::string(portal_path) + "/request/" + sender_element_ + "/" + token;
}

std::optional<std::string> PortalHotkeys::create_session() {
  const std::string token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(token.c_str()));
  RequestWait wait(bus_.get(), request_path(token));
  const auto answer =
      wait.call(shortcuts_interface, "CreateSession", g_variant_new("(a{sv})", &options),
                options_.call_timeout, options_.call_timeout);
  if (!answer || answer->response != response_success) {
    return std::nullopt;
  }
  // A string, though it names an object (kept so for old clients).
  const gchar* handle = nullptr;
  // A lookup with the wrong type returns FALSE, so the second one tries the object path type. The
  // text belongs to `answer` and is copied on return.
  if (g_variant_lookup(answer->results.get(), "session_handle", "&s", &handle) == FALSE &&
      g_variant_lookup(answer->results.get(), "session_handle", "&o", &handle) == FALSE) {
    return std::nullopt;
  }
  return std::string(handle);
}

// Returns the desktop's description of the keys, possibly empty, or nullopt when nothing was
// bound. The caller closes the session after nullopt.
std::optional<std::string> PortalHotkeys::bind(const std::string& session,
                                               std::string_view accelerator) {
  const std::string trigger = *desktop::portal_trigger(accelerator);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string(options_.description.c_str()));
  // Only a preference: the desktop may choose other keys, which is why the trigger is later read
  // from the answer.
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id, &properties);

  const std::string token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

  RequestWait wait(bus_.get(), request_path(token));
  const auto answer =
      wait.call(shortcuts_interface, "BindShortcuts",
                g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options),
                options_.call_timeout, options_.bind_timeout);
  if (!answer) {
    return std::nullopt;
  }
  if (answer->response != response_success) {
    util::log_failure(util::LogArea::shortcut, "the desktop did not bind the shortcut");
    return std::nullopt;
  }
  // Success of the request does not prove that the shortcut is bound, so it must also appear in
  // the returned list.
  const VariantPtr bound(
      g_variant_lookup_value(answer->results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
  auto description = bound_trigger(bound.get());
  if (!description) {
    util::log_failure(util::LogArea::shortcut, "the desktop left the shortcut unbound");
  }
  return description;
}

// With no callback the call goes out without waiting, and a failure goes unnoticed.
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
        std::ranges::find(self->sessions_, std::string_view(handle), &Session::handle);
    // A shortcut absent from the new list leaves the trigger empty, but the session stays
    // registered.
    if (found != self->sessions_.end()) {
      // The user gave the shortcut other keys in the desktop's settings.
      found->trigger = bound_trigger(shortcuts.get()).value_or(std::string());
    }
    return;
  }
  const bool pressed = name == "Activated";
  if ((!pressed && name != "Deactivated") ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
    return;
  }
  const gchar* handle = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &handle, &id, nullptr, nullptr);
  if (std::string_view(id) != shortcut_id || !self->handler_) {
    return;
  }
  const auto found = std::ranges::find(self->sessions_, std::string_view(handle), &Session::handle);
  if (found == self->sessions_.end()) {
    return;
  }
  // Reports the accelerator as it was registered, even when the user has given the shortcut other
  // keys.
  self->handler_(found->accelerator,
                 pressed ? ports::KeyState::pressed : ports::KeyState::released);
}

}  // namespace tobrin::platform
