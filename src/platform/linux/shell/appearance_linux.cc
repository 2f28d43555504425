/*
 * Collects the desktop's light or dark hints from the settings portal, GNOME's key and GTK's
 * settings, and lets color_scheme decide between them. The portal's value comes asynchronously and
 * is cached in portal_; the other two are read afresh by each readings() call. Change signals and
 * portal answers end in changed(), which carries no value, so a handler calls read() to learn the
 * result. The callbacks hold a plain pointer to the object, so the destructor has to cancel or
 * disconnect them before the members go.
 */
#include "platform/linux/shell/appearance_linux.h"

#include <gtk/gtk.h>

#include <memory>
#include <string_view>
#include <utility>

namespace tobrin::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_namespace = "org.freedesktop.appearance";
constexpr const char* scheme_key = "color-scheme";
constexpr const char* gnome_schema = "org.gnome.desktop.interface";

// Read (the older call) wraps the value in one more variant; ReadOne does not.
std::optional<std::uint32_t> portal_scheme(GVariant* value) {
  // Takes a reference of its own, since VariantPtr gives one up at the end and the caller keeps
  // the one it has.
  VariantPtr inner(g_variant_ref(value));
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    // The inner variant comes with its own reference, so it outlives the wrapper that reset
    // releases. A value of <uint32 1>, as Read leaves it, takes one pass; a bare uint32 1 from
    // ReadOne takes none.
    inner.reset(g_variant_get_variant(inner.get()));
  }
  // A value of another type counts as no answer, as g_variant_get_uint32 may only be called on a
  // uint32.
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
    return std::nullopt;
  }
  return g_variant_get_uint32(inner.get());
}

// GNOME's key, where its schema is installed and has it (GNOME 42+).
GSettings* gnome_interface_settings() {
  // GLib has no default source when no schemas are installed at all.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) {
    return nullptr;
  }
  // Looked up first because g_settings_new ends the program when the schema is not installed, and
  // so does reading a key the schema lacks. TRUE searches the parent sources too.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnome_schema, TRUE);
  if (schema == nullptr) {
    return nullptr;
  }
  const bool has_key = g_settings_schema_has_key(schema, scheme_key) != FALSE;
  g_settings_schema_unref(schema);
  return has_key ? g_settings_new(gnome_schema) : nullptr;
}

}  // namespace

void read_gtk_style(AppearanceReadings& readings) {
  gboolean prefer_dark = FALSE;
  CharPtr theme;
  // g_object_get hands over a copy of the theme's name, which CharPtr frees; a null name becomes
  // an empty string below.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", static_cast<gchar**>(out_param(theme)), nullptr);
  readings.gtk_prefer_dark = prefer_dark != FALSE;
  readings.gtk_theme = theme ? theme.get() : "";
}

DesktopAppearance::DesktopAppearance()
    : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)),
      cancellable_(g_cancellable_new()),
      gnome_(gnome_interface_settings()) {
  // Connected before the readings() call further down, because GSettings promises the signal only
  // for a key read after its handler was connected.
  if (gnome_) {
    // GSettings reports changes of keys it was asked for: readings() asks.
    g_signal_connect_swapped(
        gnome_.get(), "changed::color-scheme",
        G_CALLBACK(+[](gpointer data) { static_cast<DesktopAppearance*>(data)->changed(); }), this);
  }
  for (const char* property :
       {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"}) {
    g_signal_connect_swapped(
        gtk_settings_get_default(), property,
        G_CALLBACK(+[](gpointer data) { static_cast<DesktopAppearance*>(data)->changed(); }), this);
  }
  (void)readings();
  // Without a session bus both ids stay 0 and portal_ stays empty, so GNOME's key and GTK's
  // settings decide alone.
  if (!bus_) {
    return;
  }
  // The namespace is matched against the signal's first argument, so changes in other namespaces
  // are not delivered; the key still has to be compared in the handler.
  signal_id_ = g_dbus_connection_signal_subscribe(
      bus_.get(), portal_name, settings_interface, "SettingChanged", portal_path,
      appearance_namespace, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
          GVariant* parameters, gpointer data) {
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The two strings are borrowed from `parameters` and must not be freed, while the value
        // comes with a reference that `owned` releases.
        g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
        const VariantPtr owned(value);
        if (std::string_view(key) == scheme_key) {
          static_cast<DesktopAppearance*>(data)->set_portal(portal_scheme(value));
        }
      },
      this, nullptr);
  // Asked whenever a portal is there, never started for us: the desktops
  // that publish the setting run one, elsewhere starting it may take the
  // bus's whole time limit, and where none runs GNOME's key and GTK's
  // settings say what it would.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_.get(), portal_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        // Runs once soon after the watch starts if the portal already has an owner, and again
        // whenever it gains one, so a restarted portal is asked anew.
        static_cast<DesktopAppearance*>(data)->ask_portal("ReadOne");
      },
      +[](GDBusConnection*, const gchar*, gpointer data) {
        // The portal has gone, so its last value must not keep outranking the other sources.
        static_cast<DesktopAppearance*>(data)->set_portal(std::nullopt);
      },
      this, nullptr);
}

DesktopAppearance::~DesktopAppearance() {
  // A pending call then finishes with G_IO_ERROR_CANCELLED; its callback still runs from the main
  // loop, after this object is destroyed, and frees its Call without following `self`.
  g_cancellable_cancel(cancellable_.get());
  if (watch_id_ != 0) {
    g_bus_unwatch_name(watch_id_);
  }
  if (signal_id_ != 0) {
    g_dbus_connection_signal_unsubscribe(bus_.get(), signal_id_);
  }
  // GTK's settings object outlives this one, so a handler left connected would be called with a
  // dangling pointer.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  if (gnome_) {
    g_signal_handlers_disconnect_by_data(gnome_.get(), this);
  }
}

void DesktopAppearance::ask_portal(const char* method) {
  struct Call {
    DesktopAppearance* self;
    const char* method;
  };
  // Not waited for: a busy portal must not hold up the tray and the windows.
  g_dbus_connection_call(
      bus_.get(), portal_name, portal_path, settings_interface, method,
      g_variant_new("(ss)", appearance_namespace, scheme_key), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the Call back from the raw pointer, so it is freed on each way out, the cancelled
        // one included.
        const std::unique_ptr<Call> call(static_cast<Call*>(data));
        ErrorPtr error;
        const VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out_param(error)));
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          return;  // the object is gone
        }
        call->self->on_portal_answer(call->method, reply.get(), error.get());
      },
      new Call{this, method});
}

// Falls back at most once: an unknown ReadOne leads to Read, and a failed Read clears the value,
// since the method no longer matches.
void DesktopAppearance::on_portal_answer(const char* method, GVariant* reply, const GError* error) {
  if (reply == nullptr) {
    // Portals before ReadOne have only Read.
    if (std::string_view(method) == "ReadOne" &&
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      ask_portal("Read");
      return;
    }
    // A portal whose desktop does not publish the setting.
    set_portal(std::nullopt);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const VariantPtr owned(value);
  set_portal(portal_scheme(value));
}

void DesktopAppearance::set_portal(std::optional<std::uint32_t> value) {
  // Stored before changed() runs, so a handler that calls read() sees the new value. An equal
  // value is announced as well.
  portal_ = value;
  changed();
}

void DesktopAppearance::changed() const {
  if (changed_) {
    changed_();
  }
}

ports::ColorScheme DesktopAppearance::read() const {
  return color_scheme(readings());
}

// A source that is missing leaves its field at the default: portal_ is empty until an answer
// comes, and `gnome` is set only where the key exists.
AppearanceReadings DesktopAppearance::readings() const {
  AppearanceReadings readings;
  readings.portal = portal_;
  if (gnome_) {
    const CharPtr value(g_settings_get_string(gnome_.get(), scheme_key));
    readings.gnome = value.get();
  }
  read_gtk_style(readings);
  return readings;
}

void DesktopAppearance::set_change_handler(std::function<void()> changed) {
  changed_ = std::move(changed);
}

}  // namespace tobrin::platform
