/*
 * Exports one method on the session bus and passes the text it receives to the services entry. The
 * constructor asks for the bus name, GLib then calls on_bus_acquired to register the object, and
 * each call reaches on_method_call. Both callbacks get this object as a raw pointer, so it must
 * stay at one address until the destructor has withdrawn them.
 */
#include "platform/linux/capture/services_dbus.h"

#include <string_view>

namespace tobrin::platform {
namespace {

// The method name must match the one compared in on_method_call, and the interface must stay first
// because registration takes interfaces[0].
constexpr const char* introspection_xml =
    "<node>"
    "  <interface name='app.tobrin.desktop.Services'>"
    "    <method name='AddToTobrin'>"
    "      <arg type='s' name='text' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

}  // namespace

DbusServicesEntry::DbusServicesEntry(capture::ServicesEntry& entry)
    : entry_(entry), introspection_(g_dbus_node_info_new_for_xml(introspection_xml, nullptr)) {
  owner_id_ = g_bus_own_name(G_BUS_TYPE_SESSION, services_bus_name, G_BUS_NAME_OWNER_FLAGS_NONE,
                             &DbusServicesEntry::on_bus_acquired, nullptr, nullptr, this, nullptr);
}

DbusServicesEntry::~DbusServicesEntry() {
  if (registration_id_ != 0 && connection_) {
    g_dbus_connection_unregister_object(connection_.get(), registration_id_);
  }
  if (owner_id_ != 0) {
    g_bus_unown_name(owner_id_);
  }
}

void DbusServicesEntry::on_bus_acquired(GDBusConnection* connection, const gchar* /*name*/,
                                        gpointer self) {
  auto* entry = static_cast<DbusServicesEntry*>(self);
  // Without parsed introspection there is nothing to register. A nonzero id means the object is
  // already exported, so a repeated callback changes nothing.
  if (entry->introspection_ == nullptr || entry->registration_id_ != 0) {
    return;
  }
  static const GDBusInterfaceVTable vtable = {
      &DbusServicesEntry::on_method_call, nullptr, nullptr, {}};
  entry->connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
  entry->registration_id_ = g_dbus_connection_register_object(connection, services_object_path,
                                                              entry->introspection_->interfaces[0],
                                                              &vtable, entry, nullptr, nullptr);
}

void DbusServicesEntry::on_method_call(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                       const gchar* /*object_path*/,
                                       const gchar* /*interface_name*/, const gchar* method_name,
                                       GVariant* parameters, GDBusMethodInvocation* invocation,
                                       gpointer self) {
  auto* entry = static_cast<DbusServicesEntry*>(self);
  if (std::string_view(method_name) != "AddToTobrin") {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
    return;
  }
  // Answer first: the caller never waits for the card.
  const gchar* text = nullptr;
  // The & in the format borrows the string from parameters instead of allocating a new one, so
  // text is not freed here.
  g_variant_get(parameters, "(&s)", &text);
  // Copied before the reply because returning a value gives up the invocation, which keeps
  // parameters and the borrowed text alive.
  const std::string copy = text != nullptr ? text : "";
  g_dbus_method_invocation_return_value(invocation, nullptr);
  entry->entry_.add_to_tobrin(copy);
}

}  // namespace tobrin::platform
