// The services entry on the session bus: method AddToTobrin(s) of interface
// app.tobrin.desktop.Services on /app/tobrin/desktop under the bus name of
// the program's identifier (app.tobrin.desktop, or app.tobrin.desktop.Devel
// for a development build), so desktop actions and scripts can hand text in.
#pragma once

#include <gio/gio.h>

#include "core/capture/services_entry.h"
#include "platform/linux/base/glib_ptr.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {

// The identifier is a literal, so its data ends in a NUL.
inline constexpr const char* services_bus_name = build::bundle_id.data();
inline constexpr const char* services_object_path = "/app/tobrin/desktop";
inline constexpr const char* services_interface = "app.tobrin.desktop.Services";

class DbusServicesEntry {
 public:
  // Owns the bus name and exports the method; calls arrive on the main
  // context of the thread that creates this object.
  explicit DbusServicesEntry(capture::ServicesEntry& entry);
  ~DbusServicesEntry();
  DbusServicesEntry(const DbusServicesEntry&) = delete;
  DbusServicesEntry& operator=(const DbusServicesEntry&) = delete;

  // True once the method is on the bus.
  bool exported() const { return registration_id_ != 0; }

 private:
  static void on_bus_acquired(GDBusConnection* connection, const gchar* name, gpointer self);
  static void on_method_call(GDBusConnection* connection, const gchar* sender,
                             const gchar* object_path, const gchar* interface_name,
                             const gchar* method_name, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);

  capture::ServicesEntry& entry_;
  guint owner_id_ = 0;
  guint registration_id_ = 0;
  ObjectPtr<GDBusConnection> connection_;
  GlibPtr<GDBusNodeInfo> introspection_;
};

}  // namespace tobrin::platform
