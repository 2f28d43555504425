/*
 * Exports the tray icon as a D-Bus object, mirrors its GTK menu beside it and asks the watcher to
 * show it. Creation registers the object first, then requests the bus name and watches for a
 * watcher; the two flags set by those callbacks decide when registration is sent. Hosts then call
 * back into the static method and property functions, which turn clicks into tray events and read
 * the icon afresh. A change of theme or style updates the stored shade and emits NewIcon, upon
 * which hosts fetch the properties again. The callbacks hold a plain pointer to the tray, so the
 * destructor has to end every subscription.
 */
#include "platform/linux/tray/tray_sni.h"

#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "core/util/log.h"
#include "platform/linux/base/glib_ptr.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description before it runs the callbacks, so
// on_method_call can unpack its arguments without testing their types. A member added here needs
// its branch in on_method_call or on_get_property.
constexpr const char* introspection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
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

// Offers the icon at 32 x 36 and 64 x 72, that is 4608 and 18432 bytes of pixels, so that a host
// can pick the nearer size. The result is a floating variant for the caller to pass on.
GVariant* pixmaps(PanelShade shade) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const int scale : {1, 2}) {
    const auto pixels = tray_argb_pixels(shade, scale);
    // Copies the pixels, so the vector may go at the end of each pass. The builder then takes over
    // the floating reference through "@ay".
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", tray_image_width * scale, tray_image_height * scale,
                          bytes);
  }
  return g_variant_builder_end(&builder);
}

// The properties that follow the desktop's theme.
constexpr std::array<const char*, 3> theme_properties{"notify::gtk-theme-name",
                                                      "notify::gtk-application-prefer-dark-theme",
                                                      "notify::gtk-icon-theme-name"};

}  // namespace

std::string tray_icon_name(GtkIconTheme* theme) {
  std::string name = std::string(build::bundle_id) + "-symbolic";
  // A lookup, not gtk_icon_theme_has_icon(), which misses unthemed icons.
  const ObjectPtr<GtkIconInfo> found(
      theme != nullptr
          ? gtk_icon_theme_lookup_icon(theme, name.c_str(), 16, GTK_ICON_LOOKUP_FORCE_SVG)
          : nullptr);
  if (!found) {
    return "";
  }
  return name;
}

// Asks the bus daemon and blocks until it answers, for at most 1000 ms in the call itself. No bus,
// an error or a timeout all count as no watcher.
bool status_notifier_watcher_present() {
  const ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    return false;
  }
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", status_notifier_watcher_name), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply.get(), "(b)", &owned);
  }
  return owned != FALSE;
}

// Does no bus traffic itself; export_item does that. Process 4321 gets the name
// "org.kde.StatusNotifierItem-4321-1". The shade starts from GTK's theme, until set_color_scheme
// tells another.
StatusNotifierTray::StatusNotifierTray(TrayHandlers handlers, ObjectPtr<GDBusConnection> bus)
    : Tray(std::move(handlers)),
      bus_(std::move(bus)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      shade_(panel_shade()) {}

tl::expected<std::unique_ptr<StatusNotifierTray>, std::string> StatusNotifierTray::create(
    TrayHandlers handlers) {
  ErrorPtr error;
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out_param(error)));
  if (!bus) {
    return tl::unexpected(std::string(error ? error->message : "no session bus"));
  }
  std::unique_ptr<StatusNotifierTray> tray(
      new StatusNotifierTray(std::move(handlers), std::move(bus)));
  // On failure the unique_ptr destroys the half-exported tray, and the destructor undoes just the
  // steps whose identifiers were set.
  if (auto exported = tray->export_item(); !exported) {
    return tl::unexpected(exported.error());
  }
  return tray;
}

StatusNotifierTray::~StatusNotifierTray() {
  // The settings object is shared by the whole process and outlives the tray; a handler left on it
  // would be called with a dangling pointer.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  // The menu leaves the bus before the item does.
  menu_server_.reset();
  // An identifier of 0 means that the step was never reached, as after a failed export.
  if (watch_id_ != 0) {
    g_bus_unwatch_name(watch_id_);
  }
  if (name_id_ != 0) {
    g_bus_unown_name(name_id_);
  }
  if (object_id_ != 0) {
    // The connection is still held here, since members are destroyed only after this body has run.
    g_dbus_connection_unregister_object(bus_.get(), object_id_);
  }
}

// The order matters: the object and its menu are in place before the name is requested, so a host
// that learns the name finds something that answers. The name and watcher callbacks arrive later
// through the main loop, in either order.
tl::expected<void, std::string> StatusNotifierTray::export_item() {
  ErrorPtr error;
  const GlibPtr<GDBusNodeInfo> node(g_dbus_node_info_new_for_xml(introspection, out_param(error)));
  if (!node) {
    return tl::unexpected(std::string(error->message));
  }
  // The empty third slot is the property setter; the description declares every property
  // read-only.
  static const GDBusInterfaceVTable vtable{
      &StatusNotifierTray::on_method_call, &StatusNotifierTray::on_get_property, nullptr, {}};
  // GDBus keeps `this` as plain user data, so the registration has to end before the tray does.
  // The description holds a single interface, hence index 0.
  object_id_ = g_dbus_connection_register_object(bus_.get(), item_path, node->interfaces[0],
                                                 &vtable, this, nullptr, out_param(error));
  if (object_id_ == 0) {
    return tl::unexpected(std::string(error->message));
  }
  // The menu as hosts read it: the GTK menu's items, mirrored; a "clicked"
  // event activates the GTK item.
  DbusmenuServer* server = dbusmenu_server_new(status_notifier_menu_path);
  // Takes over the reference that dbusmenu_server_new returned; `server` remains a borrowed
  // pointer for the lines below.
  menu_server_.reset(G_OBJECT(server));
  const ObjectPtr<DbusmenuMenuitem> root(dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu())));
  dbusmenu_server_set_root(server, root.get());
  follow_theme();
  name_id_ = g_bus_own_name_on_connection(
      bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        self->name_owned_ = true;
        self->register_with_watcher();
      },
      nullptr, this, nullptr);
  // Registered once the name is ours, and again whenever a watcher (re)appears.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_.get(), status_notifier_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        self->watcher_present_ = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<StatusNotifierTray*>(data);
        // GDBus also calls this handler at the start if nobody owns the watcher's name. The old
        // flag filters that out, so the callback hears false only after a watcher had appeared.
        const bool was_present = self->watcher_present_;
        self->watcher_present_ = false;
        if (was_present && self->on_watcher_) {
          self->on_watcher_(false);
        }
      },
      this, nullptr);
  return {};
}

void StatusNotifierTray::follow_theme() {
  // Hosts read the icon again on NewIcon: the pixmaps' ink and the icon name.
  auto on_change = +[](GtkSettings*, GParamSpec*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    // A style told by the program wins over GTK's theme, here and on every later theme change.
    self->shade_ = self->told_.value_or(panel_shade());
    // Sent even if the shade stays the same, because a theme change can also alter the result of
    // tray_icon_name. The null destination makes it a broadcast to all listeners.
    g_dbus_connection_emit_signal(self->bus_.get(), nullptr, item_path, item_interface, "NewIcon",
                                  nullptr, nullptr);
  };
  for (const char* signal : theme_properties) {
    g_signal_connect(gtk_settings_get_default(), signal, G_CALLBACK(on_change), this);
  }
}

void StatusNotifierTray::set_color_scheme(desktop::ColorScheme scheme) {
  // Stored before the comparison: with a light shade already in use, being told light sends no
  // signal, yet from now on theme changes no longer decide the shade.
  told_ = panel_shade(scheme);
  if (shade_ == *told_) {
    return;
  }
  shade_ = *told_;
  g_dbus_connection_emit_signal(bus_.get(), nullptr, item_path, item_interface, "NewIcon", nullptr,
                                nullptr);
}

void StatusNotifierTray::register_with_watcher() {
  // Both callbacks call this method, and whichever comes second gets past the check. When a
  // watcher restarts, the name is still owned, so its appearance alone registers the item again.
  if (!name_owned_ || !watcher_present_) {
    return;
  }
  // Asynchronous: the watcher may live in this very process (tests).
  g_dbus_connection_call(
      bus_.get(), status_notifier_watcher_name, "/StatusNotifierWatcher",
      status_notifier_watcher_name, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        // Uses only the source and the result, with no pointer to the tray, since the answer may
        // arrive after the tray is destroyed.
        ErrorPtr error;
        const VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out_param(error)));
        if (reply) {
          return;
        }
        util::log_failure(util::LogArea::tray,
                          std::string("the tray host refused the icon: ") + error->message);
      },
      nullptr);
  // Reported once the request is on its way, not when the watcher has accepted it. A refusal shows
  // up only in the log.
  if (on_watcher_) {
    on_watcher_(true);
  }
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
    // Answers before the menu opens or the handler runs, so the host doesn't wait for either. The
    // call gives the invocation away, and it must not be used again.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "ContextMenu") {
      self->open_menu_at(x, y);
      return;
    }
    // The host tells only the point of the click: a one-pixel icon there.
    ports::TrayEvent event;
    event.kind = ports::TrayEventKind::click;
    // The interface has no call for a release, so only presses are reported. SecondaryActivate
    // counts as the middle button, and Activate at (1890, 12) gives the rectangle 1890, 12, 1, 1.
    event.button = name == "Activate" ? ports::MouseButton::left : ports::MouseButton::middle;
    event.state = ports::ButtonState::down;
    event.icon_rect = geometry::PixelRect{static_cast<double>(x), static_cast<double>(y), 1, 1};
    self->report(event);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);  // Scroll: nothing to do
}

// Runs on each read that reaches the tray and returns a floating variant, which GDBus takes over.
// Returning null requires `error` to be set, and the host then receives that error.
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
  // Looked up on every read, so a host that reacts to NewIcon gets the name that fits the theme in
  // use now.
  if (name == "IconName") {
    return g_variant_new_string(tray_icon_name(gtk_icon_theme_get_default()).c_str());
  }
  if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName") {
    return g_variant_new_string("");
  }
  if (name == "Menu") return g_variant_new_object_path(status_notifier_menu_path);
  // Drawn on demand from the current shade, which is why the shade has to be updated before
  // NewIcon goes out.
  if (name == "IconPixmap") return pixmaps(self->shade_);
  if (name == "ToolTip") {
    // Only the title carries text. The array has no elements to infer a type from, so its element
    // type is given explicitly.
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), tooltip.c_str(),
                         "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // GDBus turns away names that the description lacks. This is reached only if a property is added
  // there without a branch above.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace tobrin::platform
