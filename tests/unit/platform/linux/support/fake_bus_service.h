// A D-Bus service of the test's own on the session bus: its own connection
// and main loop in a thread of its own, so the code under test reaches it
// the way it reaches a desktop's service, through the bus daemon.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace tobrin::testing {

class FakeBusService {
 public:
  using MethodHandler = std::function<void(const std::string& sender, const std::string& path,
                                           const std::string& method, GVariant* parameters,
                                           GDBusMethodInvocation* invocation)>;
  using PropertyHandler = std::function<GVariant*(const std::string& property)>;

  // `xml`: the introspection of every interface the service exports.
  explicit FakeBusService(const char* xml);
  virtual ~FakeBusService();
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;
  FakeBusService(FakeBusService&&) = delete;
  FakeBusService& operator=(FakeBusService&&) = delete;

  // Takes `name` on the bus; true once it is the owner.
  bool own(const char* name);
  // Exports `interface` at `path`; calls and property reads run in the
  // service's thread. Returns the registration, for unexport.
  unsigned export_interface(const std::string& path, const char* interface, MethodHandler methods,
                            PropertyHandler properties = {});
  void unexport(unsigned registration);
  // A signal to `destination` (a unique name), or to everyone when empty.
  void emit(const std::string& destination, const std::string& path, const char* interface,
            const char* signal, GVariant* parameters);
  // Runs `work` in the service's thread and waits for it.
  void run(const std::function<void()>& work);

 private:
  struct Export {
    MethodHandler methods;
    PropertyHandler properties;
  };
  static void on_method(GDBusConnection* connection, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_property(GDBusConnection* connection, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* property, GError** error,
                               gpointer data);

  GDBusNodeInfo* info_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::list<Export> exports_;  // stable addresses, handed to GDBus
  std::vector<unsigned> registrations_;
  std::thread thread_;
};

// Runs the calling thread's default main context until `done` holds or
// `limit` passes; answers `done()`.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// The bus's unique name as the portal writes it in object paths
// (":1.42" → "1_42").
std::string sender_path_element(const std::string& unique_name);

}  // namespace tobrin::testing
