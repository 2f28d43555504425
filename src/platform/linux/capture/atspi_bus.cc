/*
 * Opens a private connection to the accessibility bus, whose address comes from a launcher on the
 * session bus, and makes blocking calls over it. connect() has to succeed first: until then call()
 * gives nullptr, and so process_of(), which goes through call(), gives nullopt. One mutex guards
 * the connection and the cache of process ids. The accessibility switch needs none of this, since
 * it reads and writes its property over the session bus.
 */
#include "platform/linux/capture/atspi_bus.h"

#include "core/util/log.h"

namespace tobrin::platform {
namespace {

// GIO hands out one shared session connection, so the result holds a reference to it and must not
// be closed; only the private connection is.
ObjectPtr<GDBusConnection> session_bus() {
  return ObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

constexpr int launcher_timeout_ms = 2000;

}  // namespace

AtspiBus::~AtspiBus() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
}

bool AtspiBus::connect() {
  const std::lock_guard lock(mutex_);
  // A connection whose bus went away stays non-null but closed, so both are tested.
  if (connection_ && g_dbus_connection_is_closed(connection_.get()) == FALSE) {
    return true;
  }
  connection_.reset();
  processes_.clear();  // the names of a bus that is gone
  const auto bus = session_bus();
  if (!bus) {
    return false;
  }
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, launcher_timeout_ms, nullptr, nullptr));
  if (!reply) {
    util::log_failure(util::LogArea::accessibility, "the accessibility bus cannot be reached");
    return false;
  }
  const gchar* address = nullptr;
  // "&s" borrows the string from the reply, which must therefore outlive the use of the address
  // below.
  g_variant_get(reply.get(), "(&s)", &address);
  connection_.reset(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!connection_) {
    util::log_failure(util::LogArea::accessibility, "the accessibility bus cannot be reached");
    return false;
  }
  // The bus going away must not end the program.
  g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
  return true;
}

VariantPtr AtspiBus::call(const std::string& name, const std::string& path, const char* interface,
                          const char* method, GVariant* args, const char* reply_type) {
  // Holding a reference of its own lets the blocking call run without the lock, even if connect()
  // replaces the connection meanwhile.
  ObjectPtr<GDBusConnection> connection;
  {
    const std::lock_guard lock(mutex_);
    if (connection_) {
      connection.reset(G_DBUS_CONNECTION(g_object_ref(connection_.get())));
    }
  }
  if (!connection) {
    // The call would have taken the floating arguments; drop them instead.
    if (args != nullptr) {
      const VariantPtr dropped(g_variant_ref_sink(args));
    }
    return nullptr;
  }
  // With NO_AUTO_START, a call to a name without an owner fails rather than starting a service.
  return VariantPtr(g_dbus_connection_call_sync(
      connection.get(), name.c_str(), path.c_str(), interface, method, args,
      reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      timeout_ms_.load(), nullptr, nullptr));
}

std::optional<pid_t> AtspiBus::process_of(const std::string& name) {
  // A unique name stays with its connection, and is never given to another
  // while the bus lives: asked once. A well-known name can change hands.
  const bool unique = name.starts_with(':');
  if (unique) {
    const std::lock_guard lock(mutex_);
    if (const auto known = processes_.find(name); known != processes_.end()) {
      return known->second;
    }
  }
  // The lock is released by now because call() takes the same mutex, which is not recursive.
  VariantPtr reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
  if (!reply) {
    return std::nullopt;
  }
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  if (unique) {
    const std::lock_guard lock(mutex_);
    // A full cache is emptied whole: with 256 names held, the next new one leaves just itself.
    // Dropped names only cost another question to the bus.
    if (processes_.size() >= processes_kept) {
      processes_.clear();
    }
    processes_.emplace(name, static_cast<pid_t>(pid));
  }
  return static_cast<pid_t>(pid);
}

std::optional<bool> AccessibilitySwitch::read() {
  const auto bus = session_bus();
  if (!bus) {
    return std::nullopt;
  }
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, launcher_timeout_ms, nullptr, nullptr));
  if (!reply) {
    return std::nullopt;
  }
  GVariant* inner = nullptr;
  g_variant_get(reply.get(), "(v)", &inner);
  const VariantPtr value(inner);
  // The "(v)" reply type admits a value of any type, so it is checked before being read as a
  // boolean.
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
    return std::nullopt;
  }
  return g_variant_get_boolean(value.get()) != FALSE;
}

bool AccessibilitySwitch::write(bool enabled) {
  const auto bus = session_bus();
  if (!bus) {
    return false;
  }
  ErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, launcher_timeout_ms, nullptr, out_param(error)));
  return !error;
}

AccessibilitySwitch::AccessibilitySwitch() {
  const std::optional<bool> enabled = read();
  // An unknown state is left alone; only a definite "off" leads to a write, and only a successful
  // write is undone by the destructor.
  if (enabled && !*enabled) {
    turned_on_ = write(true);
  }
}

AccessibilitySwitch::~AccessibilitySwitch() {
  if (turned_on_) {
    write(false);
  }
}

}  // namespace tobrin::platform
