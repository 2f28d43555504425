// The one-time HTTP listener on the loopback interface that waits for the
// browser to come back from the connect page.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/auth/callback_reply.h"
#include "core/auth/callback_request.h"
#include "core/auth/cancel_handle.h"

namespace tobrin::auth {

struct CallbackLimits {
  // The whole wait, connections included.
  std::chrono::steady_clock::duration wait = std::chrono::seconds(600);
  // Reading one request, all its pieces together.
  std::chrono::steady_clock::duration read = std::chrono::seconds(5);
};

inline constexpr std::size_t read_piece_bytes = 1024;
inline constexpr std::size_t max_request_bytes = 16384;

// Opens, binds and listens: 127.0.0.1, a port the system picks, address
// reuse, backlog 128, IPv4 only. Answers the port, or nullopt on a failure.
std::optional<std::uint16_t> open_callback_listener(asio::ip::tcp::acceptor& listener);

// Until one of: the cancel handle fires (Cancelled), the limit passes
// (TimedOut), or a connection brings a refusal or a code. Connections are
// taken one at a time, from loopback peers only; the handle is looked at
// between connections, the limit throughout. A failed accept is ignored; the
// next one follows after a pause of 100 ms.
asio::awaitable<CallbackOutcome> wait_for_callback(asio::ip::tcp::acceptor& listener,
                                                   std::string expected_state, CancelHandle& cancel,
                                                   CallbackLimits limits);

// Reads the request in pieces of at most 1024 bytes, all of them within
// `read_limit`, until CR LF CR LF, 16384 bytes or the peer's end of sending.
// nullopt when a read fails or the request takes longer.
asio::awaitable<std::optional<std::string>> read_callback_request(
    asio::ip::tcp::socket& socket, std::chrono::steady_clock::duration read_limit);

// Writes the reply (failures ignored), shuts down sending and closes.
asio::awaitable<void> send_callback_reply(asio::ip::tcp::socket& socket, CallbackReply reply);

}  // namespace tobrin::auth
