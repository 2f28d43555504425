/*
 * Runs an HTTP server with one thread that accepts and one more for each connection. accept_next
 * re-arms itself and adds each Connection to open_; serve then loops over reading a request,
 * calling the handler and writing the reply until one side closes. Threads that are done are
 * joined at a later accept, the others by the destructor. mutex_ guards open_ and stopping_.
 */
#include "support/http_listener.h"

#include <asio/ip/address_v4.hpp>
#include <asio/post.hpp>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "support/http_exchange.h"

namespace tobrin::testing {

// Kept behind a unique_ptr because its thread holds a reference to it, which must survive open_
// growing or being reordered.
struct HttpListener::Connection {
  explicit Connection(asio::ip::tcp::socket accepted) : socket(std::move(accepted)) {}

  // Closed only once the thread has been joined, so the descriptor the
  // destructor shuts down is never another's.
  asio::ip::tcp::socket socket;
  std::thread thread;
  std::atomic<bool> finished{false};
};

HttpListener::HttpListener(Serve serve) : serve_(std::move(serve)) {
  asio::error_code failed;
  const asio::ip::tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  acceptor_.open(loopback.protocol(), failed);
  if (!failed) acceptor_.bind(loopback, failed);
  if (!failed) acceptor_.listen(asio::socket_base::max_listen_connections, failed);
  if (!failed) port_ = acceptor_.local_endpoint(failed).port();
  if (failed) {
    throw std::runtime_error("the fake service could not listen: " + failed.message());
  }
  // Has to be queued before the thread starts, since run() returns at once when there is no work.
  accept_next();
  io_thread_ = std::thread([this] { io_.run(); });
}

HttpListener::~HttpListener() {
  {
    std::lock_guard held(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  // The acceptor belongs to the io thread, so it is closed there. That aborts the pending accept,
  // no other is armed, and run() returns for the join below.
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_.close(ignored);
  });
  io_thread_.join();
  {
    // Ends the blocking reads of idle connections. Straight on the
    // descriptor: the connection's thread may be inside a read on the socket.
    std::lock_guard held(mutex_);
    for (const auto& connection : open_) {
      ::shutdown(connection->socket.native_handle(), SHUT_RDWR);
    }
  }
  // No connection is added any more: the acceptor is closed.
  for (const auto& connection : open_) {
    // Joined without mutex_, because a thread still serving needs it in hold and would otherwise
    // never end.
    connection->thread.join();
  }
}

void HttpListener::accept_next() {
  acceptor_.async_accept([this](asio::error_code failed, asio::ip::tcp::socket socket) {
    // The second test covers an accept that succeeded just before the close but whose handler runs
    // after it.
    if (failed == asio::error::operation_aborted || !acceptor_.is_open()) {
      return;
    }
    if (!failed) {
      asio::error_code ignored;
      socket.set_option(asio::ip::tcp::no_delay(true), ignored);
      std::lock_guard held(mutex_);
      join_finished();
      auto& connection = open_.emplace_back(std::make_unique<Connection>(std::move(socket)));
      connection->thread = std::thread([this, raw = connection.get()] { serve(*raw); });
    }
    accept_next();
  });
}

void HttpListener::join_finished() {
  // Moves finished connections to the tail, where they are joined before the erase: destroying a
  // joinable std::thread terminates the program.
  const auto finished = std::stable_partition(
      open_.begin(), open_.end(), [](const auto& connection) { return !connection->finished; });
  std::for_each(finished, open_.end(), [](const auto& connection) { connection->thread.join(); });
  open_.erase(finished, open_.end());
}

void HttpListener::serve(Connection& connection) {
  std::string pending;
  bool counted = false;
  for (;;) {
    auto incoming = read_request(connection.socket, pending);
    if (!incoming) {
      if (incoming.error() != RequestFault::ended) {
        write_reply(connection.socket, refusal(incoming.error()), true, false);
      }
      break;
    }
    // Counts a connection once, at its first readable request; a client that connects and leaves
    // is not counted.
    if (!std::exchange(counted, true)) {
      ++connections_;
    }
    // Called without a lock, so handlers for different connections can run at the same time.
    const FakeReply reply = serve_(incoming->request);
    if (!hold(reply.delay)) {
      break;
    }
    const bool closing = !incoming->keep_alive || reply_closes(reply);
    const bool head_only = incoming->request.method == "HEAD";
    if (!write_reply(connection.socket, reply, closing, head_only) || closing) {
      break;
    }
  }
  asio::error_code ignored;
  connection.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  connection.finished = true;  // the last touch: the thread may be joined from here on
}

bool HttpListener::hold(std::chrono::milliseconds delay) {
  std::unique_lock held(mutex_);
  if (delay.count() > 0) {
    // The predicate absorbs spurious wakeups and ends the wait early once stopping_ is set.
    stopping_changed_.wait_for(held, delay, [this] { return stopping_; });
  }
  return !stopping_;
}

}  // namespace tobrin::testing
