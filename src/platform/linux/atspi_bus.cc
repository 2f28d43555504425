/*
 * Talks to the accessibility bus through GDBus with blocking calls. connect() asks the launcher on
 * the session bus for the address of the separate accessibility bus and opens a connection there;
 * call() then sends requests over it, and process_of() builds on call(). The mutex guards the
 * connection pointer, not the calls made through it. The switch class works on the session bus
 * alone and puts back the desktop's accessibility setting if it changed it.
 */
#include "platform/linux/atspi_bus.h"

namespace tobrin::platform {
namespace {

// GLib expects the error pointer to be null when it is passed to the next call, so it is reset as
// well as freed.
void clear_error(GError*& error) {
  if (error != nullptr) {
    g_error_free(error);
    error = nullptr;
  }
}

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};

std::unique_ptr<GDBusConnection, ObjectUnref> session_bus() {
  GError* error = nullptr;
  // GLib hands out one shared session connection per process; releasing this pointer drops a
  // reference and does not close it.
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  clear_error(error);
  return bus;
}

constexpr int launcher_timeout_ms = 2000;

}  // namespace

AtspiBus::~AtspiBus() {
  if (connection_ != nullptr) {
    // This connection was opened by address and is private to this object, so closing it cuts off
    // no other user in the process.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
}

bool AtspiBus::connect() {
  const std::lock_guard lock(mutex_);
  // A live connection is reused, so calling connect() again is cheap; a closed one is dropped
  // below and replaced.
  if (connection_ != nullptr && g_dbus_connection_is_closed(connection_) == FALSE) {
    return true;
  }
  if (connection_ != nullptr) {
    g_object_unref(connection_);
    connection_ = nullptr;
  }
  const auto bus = session_bus();
  if (!bus) {
    return false;
  }
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, launcher_timeout_ms, nullptr, &error));
  clear_error(error);
  if (!reply) {
    return false;
  }
  const gchar* address = nullptr;
  // "&s" borrows the string from `reply`, which must therefore outlive the connection attempt
  // below.
  g_variant_get(reply.get(), "(&s)", &address);
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  clear_error(error);
  if (connection_ != nullptr) {
    // The bus going away must not end the program.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
  }
  return connection_ != nullptr;
}

VariantPtr AtspiBus::call(const std::string& name, const std::string& path, const char* interface,
                          const char* method, GVariant* args, const char* reply_type) {
  GDBusConnection* connection = nullptr;
  {
    // Takes its own reference under the mutex and calls outside it, so a slow application does not
    // block other callers and a concurrent connect() cannot free the connection in use.
    const std::lock_guard lock(mutex_);
    if (connection_ != nullptr) {
      connection = static_cast<GDBusConnection*>(g_object_ref(connection_));
    }
  }
  if (connection == nullptr) {
    if (args != nullptr) {
      // A floating `args` is consumed on this path too, as the D-Bus call would do, so callers can
      // pass g_variant_new() directly.
      g_variant_unref(g_variant_ref_sink(args));
    }
    return nullptr;
  }
  GError* error = nullptr;
  VariantPtr reply(
      g_dbus_connection_call_sync(connection, name.c_str(), path.c_str(), interface, method, args,
                                  reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms_, nullptr, &error));
  clear_error(error);
  g_object_unref(connection);
  return reply;
}

std::optional<pid_t> AtspiBus::process_of(const std::string& name) {
  // The bus itself answers this one, so it does not depend on the named application responding.
  VariantPtr reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
  if (!reply) {
    return std::nullopt;
  }
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return static_cast<pid_t>(pid);
}

// Nullopt means the state could not be learned, which the constructor keeps apart from a definite
// "off".
std::optional<bool> AccessibilitySwitch::read() {
  const auto bus = session_bus();
  if (!bus) {
    return std::nullopt;
  }
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, launcher_timeout_ms, nullptr, &error));
  clear_error(error);
  if (!reply) {
    return std::nullopt;
  }
  GVariant* inner = nullptr;
  // "(v)" returns a new reference to the inner value, so it gets an owner of its own.
  g_variant_get(reply.get(), "(v)", &inner);
  const VariantPtr value(inner);
  // g_variant_get_boolean() needs a boolean, and a property's variant could hold any type.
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
  GError* error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, launcher_timeout_ms, nullptr, &error));
  // The reply carries no value, so a missing error is what marks success; it must be read before
  // the error is cleared.
  const bool ok = error == nullptr;
  clear_error(error);
  return ok;
}

AccessibilitySwitch::AccessibilitySwitch() {
  const std::optional<bool> enabled = read();
  // Writes only after reading a definite "off". If the switch was already on or could not be read,
  // the destructor has nothing to undo.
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
