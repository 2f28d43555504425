/*
 * Runs the loopback side of the browser sign-in as coroutines. open_callback_listener must have
 * succeeded before wait_for_callback, which races an accept loop against the overall time limit.
 * The loop takes one connection through reading, judging and answering before it accepts the next,
 * and goes on until one of them brings an outcome or the cancel handle fires. Accept, read and
 * write errors come back as values, so a broken connection costs that connection and not the wait.
 */
#include "core/auth/callback_listener.h"

#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/socket_base.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <utility>
#include <variant>

namespace tobrin::auth {
namespace {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
// Completes with a tuple that starts with the error code. To the || operator a failed accept or
// read therefore counts as finished, and the code after it decides what the failure means.
constexpr auto no_throw = asio::experimental::as_tuple(asio::use_awaitable);
constexpr int listen_backlog = 128;
constexpr auto failed_accept_pause = std::chrono::milliseconds(100);

// Throws when its timer is cancelled, as happens to the side of an || that loses the race.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

void close_quietly(tcp::socket& socket) {
  asio::error_code ignored;
  socket.close(ignored);
}

// A peer whose address cannot be read, for instance because it has already gone, counts as not
// loopback.
bool from_loopback(const tcp::socket& socket) {
  asio::error_code failed;
  const auto peer = socket.remote_endpoint(failed);
  return !failed && peer.address().is_loopback();
}

// Goes back three bytes before the new piece, as the four-byte mark may be split between reads:
// with 10 bytes held that end in CR LF CR, the search starts at 7 and finds the mark once the last
// LF arrives.
bool has_head_end(const std::string& received, std::size_t searched_from) {
  const auto from = searched_from < 3 ? 0 : searched_from - 3;
  return received.find("\r\n\r\n", from) != std::string::npos;
}

// One connection: read, judge, answer. The outcome when it ends the wait.
asio::awaitable<std::optional<CallbackOutcome>> serve_connection(
    tcp::socket socket, const std::string& expected_state,
    std::chrono::steady_clock::duration read_limit) {
  const auto received = co_await read_callback_request(socket, read_limit);
  if (!received) {
    close_quietly(socket);
    co_return std::nullopt;
  }
  auto handling = handle_callback_request(*received, expected_state);
  if (handling.reply) {
    co_await send_callback_reply(socket, *handling.reply);
  } else {
    close_quietly(socket);
  }
  // Handed back after the reply is written, so the browser has its page before the caller stops
  // listening.
  co_return std::move(handling.outcome);
}

// The outcome boxed: an awaitable operator would flatten a bare variant
// into its own.
struct Served {
  CallbackOutcome outcome;
};

asio::awaitable<Served> serve_until_outcome(tcp::acceptor& listener,
                                            const std::string& expected_state, CancelHandle& cancel,
                                            std::chrono::steady_clock::duration read_limit) {
  for (;;) {
    // Looked at before accepting, so that a fire during the last connection ends the wait even
    // when another connection is already queued.
    if (cancel.fired()) {
      co_return Served{Cancelled{}};
    }
    auto arrival = co_await (listener.async_accept(no_throw) || cancel.wait());
    if (arrival.index() == 1) {
      co_return Served{Cancelled{}};
    }
    auto [failed, socket] = std::move(std::get<0>(arrival));
    if (failed) {
      // A failed accept does not end the wait. It tends to fail again at
      // once (no descriptor left), so pause rather than spin.
      auto paused = co_await (sleep_for(failed_accept_pause) || cancel.wait());
      if (paused.index() == 1) {
        co_return Served{Cancelled{}};
      }
      continue;
    }
    if (!from_loopback(socket)) {
      close_quietly(socket);
      continue;
    }
    auto outcome = co_await serve_connection(std::move(socket), expected_state, read_limit);
    if (outcome) {
      co_return Served{std::move(*outcome)};
    }
  }
}

}  // namespace

std::optional<std::uint16_t> open_callback_listener(tcp::acceptor& listener) {
  asio::error_code failed;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  listener.open(loopback.protocol(), failed);
  // Each step runs only if those before it succeeded, so `failed` keeps the first error.
  if (!failed) listener.set_option(asio::socket_base::reuse_address(true), failed);
  if (!failed) listener.bind(loopback, failed);
  if (!failed) listener.listen(listen_backlog, failed);
  if (failed) {
    return std::nullopt;
  }
  // Binding to port 0 lets the system choose, so the real number has to be read back.
  const auto bound = listener.local_endpoint(failed);
  if (failed || bound.port() == 0) {
    return std::nullopt;
  }
  return bound.port();
}

asio::awaitable<CallbackOutcome> wait_for_callback(tcp::acceptor& listener,
                                                   std::string expected_state, CancelHandle& cancel,
                                                   CallbackLimits limits) {
  // The side that finishes first cancels the other, so the limit also cuts off a connection in the
  // middle of a read. The inner coroutine refers to `expected_state`, which lives in this frame
  // because it was taken by value.
  auto ended = co_await (serve_until_outcome(listener, expected_state, cancel, limits.read) ||
                         sleep_for(limits.wait));
  if (ended.index() == 1) {
    co_return TimedOut{};
  }
  co_return std::move(std::get<0>(ended).outcome);
}

asio::awaitable<std::optional<std::string>> read_callback_request(
    tcp::socket& socket, std::chrono::steady_clock::duration read_limit) {
  // `read_limit` covers the whole request, not each read: a client that
  // trickles a byte at a time would otherwise hold the listener, and the
  // browser's callback queued behind it, for hours.
  const auto deadline = std::chrono::steady_clock::now() + read_limit;
  std::string received;
  std::array<char, read_piece_bytes> piece{};
  // The size is tested before a read, not after: 16383 bytes held and a full piece of 1024 give
  // 17407. Reaching the cap is no failure; what has arrived is returned to be judged.
  while (received.size() < max_request_bytes) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      co_return std::nullopt;
    }
    auto read = co_await (socket.async_read_some(asio::buffer(piece), no_throw) || sleep_for(left));
    if (read.index() == 1) {
      co_return std::nullopt;  // too slow
    }
    const auto [failed, count] = std::get<0>(read);
    // The peer has finished sending: whatever came so far, perhaps nothing, is the request.
    if (failed == asio::error::eof) {
      break;
    }
    if (failed) {
      co_return std::nullopt;
    }
    const auto searched_from = received.size();
    received.append(piece.data(), count);
    if (has_head_end(received, searched_from)) {
      break;
    }
  }
  co_return received;
}

asio::awaitable<void> send_callback_reply(tcp::socket& socket, CallbackReply reply) {
  // The buffer only refers to these bytes, so they must stay in a local until the write has
  // completed.
  const std::string bytes = callback_reply_bytes(reply);
  co_await asio::async_write(socket, asio::buffer(bytes), no_throw);
  asio::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

}  // namespace tobrin::auth
