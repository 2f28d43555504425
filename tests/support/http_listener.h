// The fake service's HTTP/1.1 server on 127.0.0.1 at a free port. Each
// connection has a thread of its own, so an answer held back or a handler
// that waits holds up only its own connection; a connection stays open for
// further requests until the client or the reply closes it.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/fake_service.h"

namespace tobrin::testing {

class HttpListener {
 public:
  // The answer to one request; runs on the request's connection thread.
  using Serve = std::function<FakeReply(const RecordedRequest&)>;

  // Starts listening; throws std::runtime_error when it cannot.
  explicit HttpListener(Serve serve);
  // Closes every connection, cutting short the answers held back by their
  // delay, and waits for every connection's thread (and so for a handler
  // still running).
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  int port() const { return port_; }
  // Connections that have sent at least one request.
  std::size_t connections() const { return connections_.load(); }

 private:
  struct Connection;

  void accept_next();
  void serve(Connection& connection);
  // Waits out the delay; false when the listener is going away.
  bool hold(std::chrono::milliseconds delay);
  void join_finished();  // holding mutex_

  Serve serve_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_};  // io thread only
  int port_ = 0;
  std::atomic<std::size_t> connections_{0};
  std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;                          // guarded
  std::vector<std::unique_ptr<Connection>> open_;  // guarded
  std::thread io_thread_;
};

}  // namespace tobrin::testing
