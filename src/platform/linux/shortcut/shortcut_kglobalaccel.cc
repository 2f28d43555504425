/*
 * Holds shortcuts as the keys of a single KGlobalAccel action, set by blocking D-Bus calls and
 * reported back as signals. open() checks that the service runs, registers the action and finds
 * the component's object, on which the constructor subscribes. registered_ pairs each accelerator
 * with its Qt key code; a change sends the complete list through set_keys(), because the service
 * replaces the action's keys with what it is given. on_signal() picks out the action's own presses
 * and releases and passes them to the handler. The destructor sets the action inactive.
 */
#include "platform/linux/shortcut/shortcut_kglobalaccel.h"

#include <algorithm>
#include <array>

#include "core/util/log.h"
#include "platform/linux/base/dbus_timeout.h"
#include "platform/linux/rules/desktop_session.h"

namespace tobrin::platform {
namespace {

constexpr const char* service_name = "org.kde.kglobalaccel";
constexpr const char* service_path = "/kglobalaccel";
constexpr const char* service_interface = "org.kde.KGlobalAccel";
constexpr const char* component_interface = "org.kde.kglobalaccel.Component";

// KGlobalAccel's setter flags: the action is present (its owner runs) and
// the keys given replace the ones KDE remembers.
constexpr guint32 set_present = 2;
constexpr guint32 no_autoloading = 4;

// A QKeySequence on D-Bus: four key codes, unused ones 0.
constexpr int sequence_length = 4;

// Asks the bus itself, which does not start the service. An error or a timeout counts as no owner.
bool name_has_owner(GDBusConnection* bus, const char* name, std::chrono::milliseconds timeout) {
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      dbus_timeout_ms(timeout), nullptr, nullptr));
  // A gboolean and not a bool: g_variant_get() writes a whole int through the pointer.
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply.get(), "(b)", &owned);
  }
  return owned != FALSE;
}

// KGlobalAccel's action id: component, action, and their names for people.
GVariant* action_id_of(const KdeShortcutOptions& options) {
  const std::array<const gchar*, 4> id{options.component.c_str(), options.action.c_str(),
                                       options.component_name.c_str(), options.action_name.c_str()};
  // The strings are copied into the variant. It has a floating reference, which the "@as" in a
  // call's parameters consumes.
  return g_variant_new_strv(id.data(), static_cast<gssize>(id.size()));
}

// The component's object, as KDE names it: non-alphanumerics become '_'.
std::string component_path_for(const std::string& component) {
  std::string path = "/component/";
  for (const char c : component) {
    // The component "my.app" gives "/component/my_app".
    path += g_ascii_isalnum(c) ? c : '_';
  }
  return path;
}

}  // namespace

// Returns null if the service has no owner or refuses the action. The calls block the thread, each
// for at most call_timeout.
std::unique_ptr<KGlobalAccelHotkeys> KGlobalAccelHotkeys::open(GDBusConnection* bus,
                                                               KdeShortcutOptions options) {
  // Never started on demand: outside Plasma an activated kglobalaccel gets
  // no keys from the compositor.
  if (!name_has_owner(bus, service_name, options.call_timeout)) {
    return nullptr;
  }
  ErrorPtr error;
  const VariantPtr registered(g_dbus_connection_call_sync(
      bus, service_name, service_path, service_interface, "doRegister",
      g_variant_new("(@as)", action_id_of(options)), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      dbus_timeout_ms(options.call_timeout), nullptr, out_param(error)));
  if (!registered) {
    util::log_failure(util::LogArea::shortcut,
                      std::string("KDE refused the shortcut's action: ") + error->message);
    return nullptr;
  }
  // A computed path to fall back on: if getComponent fails, the subscription uses this one,
  // otherwise the service's own answer replaces it.
  std::string path = component_path_for(options.component);
  const VariantPtr component(g_dbus_connection_call_sync(
      bus, service_name, service_path, service_interface, "getComponent",
      g_variant_new("(s)", options.component.c_str()), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, dbus_timeout_ms(options.call_timeout), nullptr, nullptr));
  if (component) {
    const gchar* answered = nullptr;
    g_variant_get(component.get(), "(&o)", &answered);
    // Copied into the string here, as the answer points into the reply.
    path = answered;
  }
  return std::unique_ptr<KGlobalAccelHotkeys>(
      new KGlobalAccelHotkeys(bus, std::move(options), path));
}

KGlobalAccelHotkeys::KGlobalAccelHotkeys(GDBusConnection* bus, KdeShortcutOptions options,
                                         const std::string& component_path)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), options_(std::move(options)) {
  // No signal name is given, so the component's other signals arrive as well and on_signal() sorts
  // them out. The bare pointer has no destroy callback, so the destructor has to unsubscribe.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), service_name, component_interface, nullptr, component_path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &KGlobalAccelHotkeys::on_signal, this, nullptr);
}

KGlobalAccelHotkeys::~KGlobalAccelHotkeys() {
  g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  // Sent without waiting for a reply, since no one is left to handle it.
  g_dbus_connection_call(bus_.get(), service_name, service_path, service_interface, "setInactive",
                         g_variant_new("(@as)", action_id()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  // The call above is merely queued. Flushing makes sure it is sent even if the process exits
  // right after.
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void KGlobalAccelHotkeys::set_handler(ports::HotkeyHandler handler) {
  handler_ = std::move(handler);
}

void KGlobalAccelHotkeys::register_shortcut(std::string_view accelerator,
                                            ports::RegistrationDone done) {
  done(assign(accelerator));
}

std::vector<std::pair<std::string, int>>::iterator KGlobalAccelHotkeys::find_registered(
    std::string_view accelerator) {
  // Compares the text, not the key code, so two spellings of one combination are separate entries.
  return std::find_if(registered_.begin(), registered_.end(),
                      [&](const auto& entry) { return entry.first == accelerator; });
}

// Adds one key to the action. "taken" means the string has no Qt key code or KDE left the key out,
// "unavailable" that the call failed; a repeated accelerator is "registered" without a call.
ports::Registration KGlobalAccelHotkeys::assign(std::string_view accelerator) {
  const auto code = platform::qt_key_code(accelerator);
  if (!code) {
    return ports::Registration::taken;
  }
  if (find_registered(accelerator) != registered_.end()) {
    return ports::Registration::registered;
  }
  // Kept apart from the wanted list so it can be sent again if KDE refuses the new key.
  const std::vector<int> before = codes();
  std::vector<int> wanted = before;
  wanted.push_back(*code);
  const auto assigned = set_keys(wanted);
  if (!assigned) {
    return ports::Registration::unavailable;
  }
  // The reply lists what KDE really assigned. With 65 held and 66 wanted, {65, 66} is sent; a
  // reply of {65, 0} lacks 66, so {65} is sent again and the answer is "taken".
  if (std::find(assigned->begin(), assigned->end(), *code) == assigned->end()) {
    util::log_failure(util::LogArea::shortcut, "KDE gave the shortcut to another action");
    (void)set_keys(before);  // the refused key leaves an empty place behind
    return ports::Registration::taken;
  }
  // Recorded only once KDE has accepted the key, so a refused one is not sent again with the next
  // change.
  registered_.emplace_back(accelerator, *code);
  return ports::Registration::registered;
}

bool KGlobalAccelHotkeys::unregister_shortcut(std::string_view accelerator) {
  const auto found = find_registered(accelerator);
  if (found == registered_.end()) {
    return false;
  }
  // Erased first, so codes() yields the remaining keys, possibly none. If the call then fails, the
  // result is false but the accelerator stays forgotten here.
  registered_.erase(found);
  return set_keys(codes()).has_value();
}

ports::ShortcutSetup KGlobalAccelHotkeys::setup() {
  return {
      .mechanism = ports::ShortcutMechanism::desktop_service,
      .instructions = std::nullopt,
      .needs_agreement = false,
      .agreed = false,
      .status = registered_.empty() ? ports::ShortcutStatus::not_held : ports::ShortcutStatus::held,
      .desktop_name = "KDE"};
}

GVariant* KGlobalAccelHotkeys::action_id() const {
  // Built anew for each call, because sending a variant uses up its floating reference.
  return action_id_of(options_);
}

std::vector<int> KGlobalAccelHotkeys::codes() const {
  std::vector<int> keys;
  keys.reserve(registered_.size());
  for (const auto& [accelerator, code] : registered_) {
    keys.push_back(code);
  }
  return keys;
}

// Replaces the action's keys and returns those KDE assigned; nullopt means the call itself failed,
// not that a key was refused. Tries setShortcutKeys first and the older setShortcut where that is
// unknown.
std::optional<std::vector<int>> KGlobalAccelHotkeys::set_keys(const std::vector<int>& keys) {
  const guint32 flags = set_present | no_autoloading;
  ErrorPtr error;
  if (!legacy_setter_) {
    GVariantBuilder sequences;
    g_variant_builder_init(&sequences, G_VARIANT_TYPE("a(ai)"));
    for (const int key : keys) {
      // Each key becomes a sequence with one used place: 65 is sent as the struct ([65, 0, 0, 0]).
      g_variant_builder_open(&sequences, G_VARIANT_TYPE("(ai)"));
      g_variant_builder_open(&sequences, G_VARIANT_TYPE("ai"));
      for (int i = 0; i < sequence_length; ++i) {
        g_variant_builder_add(&sequences, "i", i == 0 ? key : 0);
      }
      g_variant_builder_close(&sequences);
      g_variant_builder_close(&sequences);
    }
    const VariantPtr reply(g_dbus_connection_call_sync(
        bus_.get(), service_name, service_path, service_interface, "setShortcutKeys",
        g_variant_new("(@asa(ai)u)", action_id(), &sequences, flags), G_VARIANT_TYPE("(a(ai))"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, dbus_timeout_ms(options_.call_timeout), nullptr,
        out_param(error)));
    if (reply) {
      std::vector<int> assigned;
      GVariantIter* outer = nullptr;
      g_variant_get(reply.get(), "(a(ai))", &outer);
      GVariantIter* inner = nullptr;
      // The loop form releases the inner iterator itself at each step, which holds as long as the
      // loop is not left early.
      while (g_variant_iter_loop(outer, "(ai)", &inner)) {
        int first = 0;
        (void)g_variant_iter_next(inner, "i", &first);  // an empty sequence is a refused key
        // A refused key is pushed as 0, so the places in the result match those in the reply.
        assigned.push_back(first);
      }
      g_variant_iter_free(outer);
      return assigned;
    }
    // Only a missing method leads on to the older setter. A timeout or another error ends here,
    // and the next change tries this method again.
    if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      util::log_failure(util::LogArea::shortcut,
                        std::string("KDE did not set the shortcut: ") + error->message);
      return std::nullopt;
    }
    // Remembered for the object's lifetime, so later changes skip the attempt that is known to
    // fail.
    legacy_setter_ = true;
  }
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus_.get(), service_name, service_path, service_interface, "setShortcut",
      g_variant_new(
          "(@as@aiu)", action_id(),
          g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, keys.data(), keys.size(), sizeof(int)),
          flags),
      G_VARIANT_TYPE("(ai)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      dbus_timeout_ms(options_.call_timeout), nullptr, out_param(error)));
  if (!reply) {
    util::log_failure(util::LogArea::shortcut,
                      std::string("KDE did not set the shortcut: ") + error->message);
    return std::nullopt;
  }
  const VariantPtr list(g_variant_get_child_value(reply.get(), 0));
  gsize count = 0;
  const auto* values =
      static_cast<const gint32*>(g_variant_get_fixed_array(list.get(), &count, sizeof(gint32)));
  // The values lie inside the reply's memory, so they are copied before it is released. An empty
  // array gives an empty vector.
  return std::vector<int>(values, values + count);
}

void KGlobalAccelHotkeys::on_signal(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                    const gchar* /*path*/, const gchar* /*interface*/,
                                    const gchar* signal, GVariant* parameters,
                                    gpointer self_pointer) {
  auto* self = static_cast<KGlobalAccelHotkeys*>(self_pointer);
  const std::string_view name(signal);
  const bool pressed = name == "globalShortcutPressed";
  // Other signals of the component end here, as do arguments of another shape, which the unpacking
  // below could not read.
  if ((!pressed && name != "globalShortcutReleased") ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) {
    return;
  }
  const gchar* component = nullptr;
  const gchar* action = nullptr;
  // The strings are borrowed from the parameters and valid during this call; the null skips the
  // third value.
  g_variant_get(parameters, "(&s&sx)", &component, &action, nullptr);
  // One component can have several actions, and their signals share this object path.
  if (self->options_.component != component || self->options_.action != action || !self->handler_) {
    return;
  }
  // KDE does not say which of the action's keys fired; with none of ours
  // left it is a key the user gave the action in KDE's settings.
  const std::string accelerator =
      self->registered_.empty() ? std::string() : self->registered_.back().first;
  self->handler_(accelerator, pressed ? ports::KeyState::pressed : ports::KeyState::released);
}

}  // namespace tobrin::platform
