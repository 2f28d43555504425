/*
 * Runs one portal call to its end without blocking. start() subscribes to the Response signal,
 * sends the call and sets a timer; a failed reply, a Response or the timeout, whichever comes
 * first, goes through finish(), and finished_ makes the later ones return without effect. A
 * successful reply ends nothing and at most adds a subscription on the path it names. The
 * callbacks hold weak pointers, so the caller must keep the returned pointer for as long as it
 * wants the answer.
 */
#include "platform/linux/shortcut/portal_request.h"

#include <utility>

#include "core/util/log.h"
#include "platform/linux/base/dbus_timeout.h"

namespace tobrin::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

}  // namespace

std::shared_ptr<PortalRequest> PortalRequest::start(GDBusConnection* bus,
                                                    const std::string& request_path, Call call,
                                                    std::chrono::milliseconds call_timeout,
                                                    std::chrono::milliseconds answer_timeout,
                                                    Answered answered) {
  std::shared_ptr<PortalRequest> request(
      new PortalRequest(bus, request_path, call.method, std::move(answered)));
  // Must be set before subscribe(), which copies self_ for the signal callback; an empty one would
  // make each Response look like one for a request that is gone.
  request->self_ = request;
  request->subscribe(request_path);
  // GIO calls on_reply() once whatever the outcome, cancellation included, so that callback frees
  // the Weak passed here. The signal and the timer have free_weak() for theirs.
  g_dbus_connection_call(bus, portal_name, portal_path, call.interface, call.method,
                         call.parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                         dbus_timeout_ms(call_timeout), request->cancellable_.get(),
                         &PortalRequest::on_reply, new Weak(request));
  // A source of its own rather than g_timeout_add(), which would attach the timer to the global
  // default context instead of the caller's.
  request->timer_.reset(g_timeout_source_new(static_cast<guint>(dbus_timeout_ms(answer_timeout))));
  g_source_set_callback(request->timer_.get(), &PortalRequest::on_timeout, new Weak(request),
                        &PortalRequest::free_weak);
  g_source_attach(request->timer_.get(), request->context_.get());
  return request;
}

PortalRequest::PortalRequest(GDBusConnection* bus, std::string request_path, std::string method,
                             Answered answered)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      request_path_(std::move(request_path)),
      method_(std::move(method)),
      answered_(std::move(answered)),
      context_(g_main_context_ref_thread_default()),
      cancellable_(g_cancellable_new()) {}

// Unsubscribing needs the connection, so its reference is dropped last. The cancelled call still
// reaches on_reply(), where the weak pointer no longer locks and just the Weak is freed.
PortalRequest::~PortalRequest() {
  for (const guint id : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(bus_, id);
  }
  g_cancellable_cancel(cancellable_.get());
  timer_.reset();
  g_object_unref(bus_);
}

void PortalRequest::subscribe(const std::string& path) {
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      bus_, portal_name, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalRequest::on_response, new Weak(self_),
      &PortalRequest::free_weak));
}

void PortalRequest::finish(std::optional<PortalAnswer> answer) {
  // Set before the callback: if that runs the main loop, a timer or signal firing there already
  // finds the request finished.
  finished_ = true;
  // The answer may drop this request: nothing of it is touched afterwards.
  const Answered answered = std::move(answered_);
  answered(std::move(answer));
}

void PortalRequest::free_weak(gpointer weak) {
  delete static_cast<Weak*>(weak);
}

void PortalRequest::on_reply(GObject* source, GAsyncResult* result, gpointer weak) {
  // Takes the Weak over at once, so each return below frees it.
  const std::unique_ptr<Weak> owner(static_cast<Weak*>(weak));
  ErrorPtr error;
  // The result is collected even if the request is gone, since the error and reply must be
  // released.
  const VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out_param(error)));
  const auto self = owner->lock();
  // Also the normal way out when the Response overtook the reply: the answer has been given, and
  // the path no longer matters.
  if (!self || self->finished_) {
    return;
  }
  if (!reply) {
    util::log_failure(util::LogArea::shortcut, "the portal refused " + self->method_);
    util::log_debug(util::LogArea::shortcut,
                    [&] { return std::string("portal error: ") + error->message; });
    self->finish(std::nullopt);
    return;
  }
  const gchar* handle = nullptr;
  // The handle points into reply and is valid only as long as that is; the assignment below makes
  // a copy.
  g_variant_get(reply.get(), "(&o)", &handle);
  // Portals older than the predicted path answer on another one.
  if (handle != nullptr && self->request_path_ != handle) {
    self->request_path_ = handle;
    // The first subscription stays, so a Response on either path is accepted.
    self->subscribe(self->request_path_);
  }
}

void PortalRequest::on_response(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                const gchar* /*path*/, const gchar* /*interface*/,
                                const gchar* /*signal*/, GVariant* parameters, gpointer weak) {
  // The Weak belongs to the subscription and is not freed here, as the signal may come again.
  const auto self = static_cast<Weak*>(weak)->lock();
  // The type is checked before unpacking, because g_variant_get() requires the value to match its
  // format string. A Response of another shape is ignored and the timer keeps running.
  if (!self || self->finished_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    return;
  }
  PortalAnswer answer;
  GVariant* results = nullptr;
  // The "@" hands out a reference of its own to the results, which the answer then owns.
  g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
  answer.results.reset(results);
  self->finish(std::move(answer));
}

gboolean PortalRequest::on_timeout(gpointer weak) {
  const auto self = static_cast<Weak*>(weak)->lock();
  if (self && !self->finished_) {
    util::log_failure(util::LogArea::shortcut,
                      "the portal did not answer " + self->method_ + " in time");
    // The call itself is not cancelled here; a reply or Response that still comes finds finished_
    // set.
    self->finish(std::nullopt);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace tobrin::platform
