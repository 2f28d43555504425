/*
 * Runs the HTTP server of the development service and routes its requests. start() opens the
 * store, builds the shared ServiceCore, configures cpp-httplib, binds the port and hands the
 * listening loop to a background thread. Worker threads then call dispatch(), which picks the
 * admin, API or web handler and, with test controls on, may first delay, drop or replace the
 * answer. Handlers return a Reply that apply() copies into the response. stop() ends the loop and
 * joins the thread.
 */
#include "service.h"

#include <atomic>
#include <thread>

#include "http_server.h"
#include "request_body.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// Longest path routed; cpp-httplib matches routes with std::regex, whose
// recursion grows with the length of the text.
constexpr std::size_t max_path_length = 2048;
// A cpp-httplib worker stays with one connection until it closes, so this bounds the connections
// served at once, idle keep-alive ones included.
constexpr int worker_threads = 24;

bool is_loopback(const std::string& address) {
  return address.starts_with("127.");
}

// Only this service's own name: refuses DNS-rebinding pages.
bool is_own_host(const httplib::Request& request, int port) {
  // Compared exactly, port included: with port 47611, "localhost:47611" passes and a bare
  // "localhost" does not.
  const std::string host = request.get_header_value("Host");
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

void apply(const Reply& reply, httplib::Response& response) {
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) {
    response.set_header(name, value);
  }
  // Replies without a content type, such as 204 and redirects, go out with no Content-Type header.
  if (!reply.content_type.empty()) {
    response.set_content(reply.body, reply.content_type);
  }
}

std::string error_code_for(int status) {
  switch (status) {
    case 400:
      return "bad_request";
    case 404:
      return "not_found";
    case 413:
      return "payload_too_large";
    case 414:
      return "uri_too_long";
    default:
      return "error";
  }
}

}  // namespace

// Members are built in declaration order, options first; cards and controls read that member
// because the parameter has been moved from.
ServiceCore::ServiceCore(ServiceOptions service_options, Store initial_store)
    : options(std::move(service_options)),
      cards(options.wordnet_dir),
      controls(options.auto_approve ? ConnectApproval::allow : ConnectApproval::ask,
               JobRules{options.fail_jobs ? JobOutcome::failed : JobOutcome::normal, false,
                        options.job_step_time}),
      store(std::move(initial_store)) {}

// Reads the store, so the caller must hold the core's mutex.
void ServiceCore::persist() const {
  if (auto saved = store.save(); !saved) {
    log("cannot save the data file: " + saved.error());
  }
}

void ServiceCore::log(std::string_view line) const {
  // No lock is taken here and workers can log at the same time, so the callback must cope with
  // concurrent calls.
  if (options.log) {
    options.log(line);
  }
}

// core is null until start() and again after a failed bind. It is declared before server, so it is
// destroyed after the server whose callbacks refer to it.
struct DevService::Impl {
  explicit Impl(ServiceOptions service_options) : options(std::move(service_options)) {}

  void dispatch(const httplib::Request& request, httplib::Response& response) const;

  ServiceOptions options;
  std::unique_ptr<ServiceCore> core;
  HttpServer server;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<bool> listen_returned{false};
};

void DevService::Impl::dispatch(const httplib::Request& request,
                                httplib::Response& response) const {
  ServiceCore& service = *core;
  if (request.path.starts_with("/__admin")) {
    // Whichever condition fails, the answer is the same 404. Admin requests return before the
    // recording and fault steps below, so a planned fault cannot block these routes.
    if (!service.options.test_controls || !is_loopback(request.remote_addr) ||
        !is_own_host(request, service.port)) {
      apply(error_reply(404, "not_found", "There is nothing here."), response);
      return;
    }
    apply(handle_admin(service, request), response);
    return;
  }
  if (service.options.test_controls) {
    service.controls.record(request);
    if (auto fault = service.controls.take_fault(request.method, request.path)) {
      if (fault->delay.count() > 0) {
        service.controls.wait(fault->delay);
      }
      if (fault->drop) {
        service.log(request.method + " " + request.path + " dropped");
        HttpServer::drop_current_connection();
        return;
      }
      // A fault with only a delay falls through and is then handled normally.
      if (fault->status) {
        apply(Reply{*fault->status, fault->content_type, fault->body, fault->headers}, response);
        return;
      }
    }
  }
  // The slash keeps longer names out: "/api/v10" goes to the web handler.
  if (request.path.starts_with("/api/v1/") || request.path == "/api/v1") {
    apply(handle_api(service, request), response);
    return;
  }
  apply(handle_web(service, request), response);
}

DevService::DevService(ServiceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

DevService::~DevService() {
  stop();
}

tl::expected<int, std::string> DevService::start() {
  // core stays set after stop(), so an object serves once; only a failed start may be retried.
  if (impl_->core) {
    return tl::unexpected(std::string("the service was already started"));
  }
  if (impl_->options.auto_approve && !impl_->options.test_controls) {
    return tl::unexpected(std::string("automatic approval needs the test controls"));
  }
  auto store = Store::open(impl_->options.data_file, impl_->options.user_email);
  if (!store) {
    return tl::unexpected(store.error());
  }
  impl_->core = std::make_unique<ServiceCore>(impl_->options, std::move(*store));
  ServiceCore& core = *impl_->core;
  HttpServer& server = impl_->server;

  server.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
  server.set_payload_max_length(max_body_bytes);
  server.set_read_timeout(std::chrono::seconds(10));
  server.set_write_timeout(std::chrono::seconds(10));
  // An answer goes out as two writes (head, then body): with Nagle's rule
  // the body waits for the client's delayed acknowledgement, about 40 ms on
  // every request but a connection's first.
  server.set_tcp_nodelay(true);
  // Runs before the route patterns are tried: a path of 2048 bytes passes, one of 2049 gets the
  // 414.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.path.size() <= max_path_length) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    apply(error_reply(414, "uri_too_long", "The path is too long."), response);
    return httplib::Server::HandlerResponse::Handled;
  });
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    impl_->dispatch(request, response);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  // Answers cpp-httplib makes itself (an unreadable request, a body over
  // the limit) get a JSON body too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& /*request*/, httplib::Response& response) {
        // Error replies from the handlers arrive here too; a body already set is kept.
        if (!response.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        apply(error_reply(response.status, error_code_for(response.status),
                          "The request could not be handled."),
              response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_logger([&core](const httplib::Request& request, const httplib::Response& response) {
    // Method, path and status only: queries and bodies may carry secrets.
    core.log(request.method + " " + request.path + " " + std::to_string(response.status));
  });

  int port = impl_->options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  // Dropping the core lets start() be called again, for instance once the port is free.
  if (port <= 0) {
    impl_->core.reset();
    return tl::unexpected("cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port));
  }
  // Set before the thread starts, because dispatch() reads it without a lock.
  core.port = port;
  impl_->port = port;
  impl_->thread = std::thread([&server, &returned = impl_->listen_returned] {
    server.listen_after_bind();
    // Covers a loop that ends on its own: without this flag stop() could wait forever for
    // is_running().
    returned = true;
  });
  return port;
}

void DevService::stop() {
  if (!impl_->thread.joinable()) {
    return;
  }
  impl_->core->controls.stop();
  // listen_after_bind may not have started its loop yet; stop() only takes
  // effect once it runs.
  while (!impl_->server.is_running() && !impl_->listen_returned) {
    std::this_thread::yield();
  }
  impl_->server.stop();
  impl_->thread.join();
}

int DevService::port() const {
  return impl_->port;
}

std::string DevService::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

bool DevService::has_wordnet() const {
  return impl_->core && impl_->core->cards.has_wordnet();
}

}  // namespace tobrin::devservice
