// One request to a desktop portal (org.freedesktop.portal.Desktop). The
// method answers at once with the path of a Request object and later through
// that object's Response signal, which can come before the method's reply:
// the signal is subscribed on the predicted path first. Nothing waits for
// the answer: it arrives as a callback on the thread-default main context of
// the caller, whose loop keeps running meanwhile (the desktop may be showing
// the user a dialog).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {

// The Response signal's code (0 success, 1 cancelled by the user, 2 other)
// and results.
struct PortalAnswer {
  guint32 response = 2;
  VariantPtr results;
};

class PortalRequest {
 public:
  // The answer; nullopt for a D-Bus error or no answer in time.
  using Answered = std::function<void(std::optional<PortalAnswer>)>;

  struct Call {
    const char* interface;
    const char* method;
    GVariant* parameters;  // a floating reference, consumed
  };

  // Calls the method on the portal's object and waits for its reply for at
  // most `call_timeout`, for the Response for at most `answer_timeout`.
  // `answered` runs once, unless the request is dropped first: then nothing
  // runs and the call is cancelled.
  static std::shared_ptr<PortalRequest> start(GDBusConnection* bus, const std::string& request_path,
                                              Call call, std::chrono::milliseconds call_timeout,
                                              std::chrono::milliseconds answer_timeout,
                                              Answered answered);

  ~PortalRequest();
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;
  PortalRequest(PortalRequest&&) = delete;
  PortalRequest& operator=(PortalRequest&&) = delete;

 private:
  // What GLib's callbacks hold: they do nothing once the request is gone.
  using Weak = std::weak_ptr<PortalRequest>;

  PortalRequest(GDBusConnection* bus, std::string request_path, std::string method,
                Answered answered);
  void subscribe(const std::string& path);
  void finish(std::optional<PortalAnswer> answer);
  static void on_reply(GObject* source, GAsyncResult* result, gpointer weak);
  static void on_response(GDBusConnection* connection, const gchar* sender, const gchar* path,
                          const gchar* interface, const gchar* signal, GVariant* parameters,
                          gpointer weak);
  static gboolean on_timeout(gpointer weak);
  static void free_weak(gpointer weak);

  GDBusConnection* bus_;
  std::string request_path_;
  const std::string method_;
  Answered answered_;
  bool finished_ = false;
  Weak self_;
  MainContextPtr context_;
  ObjectPtr<GCancellable> cancellable_;
  SourcePtr timer_;
  std::vector<guint> subscriptions_;
};

}  // namespace tobrin::platform
