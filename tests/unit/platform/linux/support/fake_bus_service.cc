/*
 * Runs a D-Bus service inside the test process, on a connection and a GLib main loop that belong
 * to it alone. The constructor connects and starts the loop's thread, export_interface registers
 * objects there, and own claims the name that clients look for. Incoming calls and property reads
 * pass from GDBus through on_method and on_property to the handlers kept in an Export, all in that
 * thread. Work from other threads crosses over through run; registrations_ is touched only that
 * way, so it needs no lock. wait_until serves the other side and pumps the default context of the
 * test.
 */
#include "fake_bus_service.h"

#include <future>
#include <stdexcept>

namespace tobrin::testing {

FakeBusService::FakeBusService(const char* xml)
    : info_(g_dbus_node_info_new_for_xml(xml, nullptr)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {
  if (info_ == nullptr) {
    throw std::runtime_error("bad introspection XML");
  }
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) {
    throw std::runtime_error("no session bus");
  }
  // A connection made from the address has its own unique name, unlike the shared one from
  // g_bus_get_sync, so a test in the same process still reaches the service through the daemon.
  // The message bus flag makes GDBus say hello to the daemon, which assigns that name.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (connection_ == nullptr) {
    throw std::runtime_error("cannot connect to the session bus");
  }
  thread_ = std::thread([this] {
    // GDBus delivers an object's calls to the context that was the thread's default when the
    // object was registered. With this push, whatever run registers is served by loop_.
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

FakeBusService::~FakeBusService() {
  // No handler may run once the members are gone, so the objects go first, then the loop ends and
  // the thread is joined. The trip through run also shows that the loop is running: a quit sent
  // before g_main_loop_run would be lost and join would hang.
  run([this] {
    for (const unsigned id : registrations_) {
      g_dbus_connection_unregister_object(connection_, id);
    }
  });
  g_main_loop_quit(loop_);
  thread_.join();
  // Closing gives up the names, so the next test's service can take them.
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_dbus_node_info_unref(info_);
}

bool FakeBusService::own(const char* name) {
  // The real portal, where a test woke it through the bus's activation,
  // lets the name go to a replacement and ends.
  constexpr guint32 replace_existing = 2;
  // Without this flag a refused request would stay in the daemon's queue and could still win the
  // name after own had answered false.
  constexpr guint32 do_not_queue = 4;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, replace_existing | do_not_queue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) {
    return false;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1;  // primary owner
}

unsigned FakeBusService::export_interface(const std::string& path, const char* interface,
                                          MethodHandler methods, PropertyHandler properties) {
  GDBusInterfaceInfo* interface_info = g_dbus_node_info_lookup_interface(info_, interface);
  if (interface_info == nullptr) {
    throw std::runtime_error(std::string("no such interface in the XML: ") + interface);
  }
  exports_.push_back({std::move(methods), std::move(properties)});
  // GDBus holds this pointer as user data. unexport drops only the registration and leaves the
  // entry in the list, so the pointer stays valid for the life of the service.
  Export* data = &exports_.back();
  unsigned id = 0;
  // Registered in the service's thread, so its calls are dispatched there.
  run([&] {
    static const GDBusInterfaceVTable vtable = {
        &FakeBusService::on_method, &FakeBusService::on_property, nullptr, {}};
    id = g_dbus_connection_register_object(connection_, path.c_str(), interface_info, &vtable, data,
                                           nullptr, nullptr);
    registrations_.push_back(id);
  });
  return id;
}

void FakeBusService::unexport(unsigned registration) {
  run([&] {
    g_dbus_connection_unregister_object(connection_, registration);
    std::erase(registrations_, registration);
  });
}

// Sends from the calling thread, without run. Floating parameters are consumed; a caller with a
// full reference keeps it and has to release it.
void FakeBusService::emit(const std::string& destination, const std::string& path,
                          const char* interface, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection_, destination.empty() ? nullptr : destination.c_str(),
                                path.c_str(), interface, signal, parameters, nullptr);
}

// From another thread the work is queued on context_ and the wait lasts until the loop has done
// it. From a handler, which already runs in the service's thread, g_main_context_invoke does the
// work on the spot, so the future is ready before the wait. A caller must not hold a lock that the
// work or a handler needs.
void FakeBusService::run(const std::function<void()>& work) {
  struct Call {
    const std::function<void()>* work;
    std::promise<void> done;
  } call{&work, {}};
  auto finished = call.done.get_future();
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Call*>(data);
        (*job->work)();
        job->done.set_value();
        // One run only: the source must not fire again, because call lives on the stack of run and
        // is gone after the wait.
        return G_SOURCE_REMOVE;
      },
      &call);
  finished.wait();
}

void FakeBusService::on_method(GDBusConnection* /*connection*/, const gchar* sender,
                               const gchar* path, const gchar* /*interface*/, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer data) {
  static_cast<Export*>(data)->methods(sender, path, method, parameters, invocation);
}

GVariant* FakeBusService::on_property(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                      const gchar* /*path*/, const gchar* /*interface*/,
                                      const gchar* property, GError** error, gpointer data) {
  auto* entry = static_cast<Export*>(data);
  // GDBus expects an error whenever the getter returns null, so an interface exported without a
  // property handler and a handler that answers null both end in the error below.
  GVariant* value = entry->properties ? entry->properties(property) : nullptr;
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
  }
  return value;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    // Drains everything pending without blocking; done is tested again only afterwards. The short
    // sleep keeps the loop from spinning while the other thread works.
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string sender_path_element(const std::string& unique_name) {
  std::string element;
  for (const char c : unique_name) {
    // Object path elements allow letters, digits and underscores only, hence no colon and no dot.
    if (c != ':') {
      element += c == '.' ? '_' : c;
    }
  }
  return element;
}

}  // namespace tobrin::testing
