/*
 * Shows the tray icon on the D-Bus session bus as a StatusNotifierItem and turns the host's calls
 * into the program's own tray events. Creation takes a bus connection, exports the object, then
 * asks for a bus name and looks out for the watcher; registration goes out once both the name and
 * the watcher are there. The host reads the icon and texts as properties, and its clicks come in
 * as method calls. The GLib callbacks carry a raw pointer to the tray, so the destructor withdraws
 * them before the object goes.
 */
#include "platform/linux/tray_sni.h"

#include <unistd.h>

#include <string_view>

namespace tobrin::platform {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls and property reads against this description before the handlers run,
// so its signatures have to agree with what on_method_call unpacks and on_get_property returns.
// For example, x and y of type i make the (ii) that Activate is read with.
constexpr const char* introspection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// Builds the IconPixmap value: one (width, height, bytes) entry per scale, the second with both
// sides doubled. The result is a floating reference, which on_get_property hands on to GDBus.
GVariant* pixmaps(PanelShade shade) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const int scale : {1, 2}) {
    const auto pixels = tray_argb_pixels(shade, scale);
    // The bytes are copied into the variant, so pixels may go at the end of the pass; the builder
    // then takes over the floating array through @ay.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", tray_image_width * scale, tray_image_height * scale,
                          bytes);
  }
  return g_variant_builder_end(&builder);
}

}  // namespace

// Asks the bus daemon itself, which answers without starting a watcher. A missing bus, an error or
// no answer within 1000 ms counts as no watcher; the calling thread blocks meanwhile.
bool status_notifier_watcher_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", status_notifier_watcher_name), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  // GVariant writes a gboolean, which is as wide as an int, so a C++ bool would not do here.
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

// Takes over the caller's reference to bus. With process id 4321 the name becomes
// org.kde.StatusNotifierItem-4321-1; the ending is fixed, so two trays in one process would ask
// for the same name.
StatusNotifierTray::StatusNotifierTray(TrayHandlers handlers, GDBusConnection* bus)
    : Tray(std::move(handlers)),
      bus_(bus),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      shade_(panel_shade()) {}

tl::expected<std::unique_ptr<StatusNotifierTray>, std::string> StatusNotifierTray::create(
    TrayHandlers handlers) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string message = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return tl::unexpected(message);
  }
  // From here the tray owns the bus reference, so the failure return below releases it through the
  // destructor.
  std::unique_ptr<StatusNotifierTray> tray(new StatusNotifierTray(std::move(handlers), bus));
  if (auto exported = tray->export_item(); !exported) {
    return tl::unexpected(exported.error());
  }
  return tray;
}

// An id of 0 means that step of export_item failed or was not reached, so a half-built tray can be
// destroyed too. The connection goes last because unregistering the object still needs it.
StatusNotifierTray::~StatusNotifierTray() {
  if (watch_id_ != 0) {
    g_bus_unwatch_name(watch_id_);
  }
  if (name_id_ != 0) {
    g_bus_unown_name(name_id_);
  }
  if (object_id_ != 0) {
    g_dbus_connection_unregister_object(bus_, object_id_);
  }
  g_object_unref(bus_);
}

tl::expected<void, std::string> StatusNotifierTray::export_item() {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  if (node == nullptr) {
    std::string message = error->message;
    g_clear_error(&error);
    return tl::unexpected(message);
  }
  static const GDBusInterfaceVTable vtable{
      &StatusNotifierTray::on_method_call, &StatusNotifierTray::on_get_property, nullptr, {}};
  object_id_ = g_dbus_connection_register_object(bus_, item_path, node->interfaces[0], &vtable,
                                                 this, nullptr, &error);
  // The registration holds its own reference to the interface description, so the parsed tree can
  // go whether or not it worked.
  g_dbus_node_info_unref(node);
  if (object_id_ == 0) {
    std::string message = error->message;
    g_clear_error(&error);
    return tl::unexpected(message);
  }
  // The object is exported before the name is requested, so a host that sees the name finds the
  // object there. The callbacks run later from the main loop: a successful return means the
  // requests are under way, not that the name is owned.
  name_id_ = g_bus_own_name_on_connection(
      bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        self->name_owned_ = true;
        self->register_with_watcher();
      },
      nullptr, this, nullptr);
  // Registered once the name is ours, and again whenever a watcher (re)appears.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_, status_notifier_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        self->watcher_present_ = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<StatusNotifierTray*>(data)->watcher_present_ = false;
      },
      this, nullptr);
  return {};
}

// Called from both callbacks because the name and the watcher can come in either order. If the
// name comes first, this returns early and the watcher's appearance sends the registration;
// otherwise gaining the name does.
void StatusNotifierTray::register_with_watcher() {
  if (!name_owned_ || !watcher_present_) {
    return;
  }
  // Asynchronous: the watcher may live in this very process (tests).
  g_dbus_connection_call(bus_, status_notifier_watcher_name, "/StatusNotifierWatcher",
                         status_notifier_watcher_name, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         -1, nullptr, nullptr, nullptr);
}

void StatusNotifierTray::on_method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  const std::string_view name = method;
  if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Answered before acting, so the host's reply does not wait for the menu or the event handler.
    // Each invocation must be answered exactly once.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "ContextMenu") {
      self->open_menu_at(x, y);
      return;
    }
    // The host tells only the point of the click: a one-pixel icon there.
    TrayEvent event;
    event.kind = TrayEventKind::click;
    // Only a press is reported, as the host sends no release. Activate at (100, 20) becomes left,
    // down, with the rectangle 100, 20, 1, 1.
    event.button = name == "Activate" ? MouseButton::left : MouseButton::middle;
    event.state = ButtonState::down;
    event.icon_rect = Rect{static_cast<double>(x), static_cast<double>(y), 1, 1};
    self->report(event);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);  // Scroll: nothing to do
}

GVariant* StatusNotifierTray::on_get_property(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                              const gchar* /*path*/, const gchar* /*interface*/,
                                              const gchar* property, GError** error,
                                              gpointer data) {
  auto* self = static_cast<StatusNotifierTray*>(data);
  const std::string_view name = property;
  const std::string tooltip(tooltip_text);
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("tobrin");
  if (name == "Title") return g_variant_new_string(tooltip.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName") {
    return g_variant_new_string("");
  }
  if (name == "IconPixmap") return pixmaps(self->shade_);
  if (name == "ToolTip") {
    // The array has no children to infer its type from, so the element type is given explicitly.
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), tooltip.c_str(),
                         "");
  }
  // True would tell hosts to prefer the context menu over calling Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace tobrin::platform
