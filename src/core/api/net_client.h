// The one HTTP client of the program, on libcurl's multi interface.
//
// One dedicated transfer thread drives every exchange, so the io thread never
// blocks and all requests share one connection cache (keep-alive, TLS
// sessions, name lookups). Settings: User-Agent "Tobrin-Desktop/<version>",
// Accept "*/*", one time limit on the whole exchange (30 s; tests pass a
// shorter one), the system trust store, at most 10 redirects followed, proxy
// variables honoured as libcurl honours them, idle connections kept 90 s.
// Only http and https are spoken, also on redirects.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>
#include <tl/expected.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/api/http_types.h"

namespace tobrin::api {

using HttpResult = tl::expected<HttpResponse, TransportError>;

inline constexpr std::chrono::milliseconds default_time_limit = std::chrono::seconds(30);

class NetClient {
 public:
  // Starts the transfer thread. Throws std::runtime_error when libcurl cannot
  // be set up (the program cannot start without its client).
  explicit NetClient(std::chrono::milliseconds time_limit = default_time_limit);
  // Ends the transfers still running: their callers get a TransportError.
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Sends the request and resumes the calling coroutine on its own executor
  // with the answer or the transport failure.
  asio::awaitable<HttpResult> send(HttpRequest request) {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(HttpResult)>(
        [this](auto handler, HttpRequest&& req) {
          auto work = asio::prefer(asio::get_associated_executor(handler),
                                   asio::execution::outstanding_work_t::tracked);
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          start(std::move(req), [shared = std::move(shared), work](HttpResult result) mutable {
            asio::post(work, [shared = std::move(shared), result = std::move(result)]() mutable {
              auto resume = std::move(*shared);
              resume(std::move(result));
            });
          });
        },
        asio::use_awaitable, std::move(request));
  }

  // Callback form: done runs once, on the transfer thread.
  void start(HttpRequest request, std::function<void(HttpResult)> done);

  // What the destructor does, ahead of it: the transfers still running end
  // with a TransportError, and so does every later one. For quitting, when
  // nobody may wait for a service that does not answer. Not thread-safe
  // against itself or the destructor.
  void stop();

  // TCP connections opened so far (for the benchmark and the reuse tests).
  long connections_opened() const { return connections_opened_.load(); }

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
  std::atomic<long> connections_opened_{0};
};

// The User-Agent the client sends: "Tobrin-Desktop/" and the build's version.
std::string user_agent();

}  // namespace tobrin::api
