// The fake service's side of HTTP/1.1 on one blocking connection: a request
// head and its Content-Length body in, a reply with status line, headers and
// body out.
#pragma once

#include <asio/ip/tcp.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/fake_service.h"

namespace tobrin::testing {

struct IncomingRequest {
  RecordedRequest request;
  std::size_t body_length = 0;  // by Content-Length
  // False when the client asked to close after the answer.
  bool keep_alive = true;
};

enum class RequestFault {
  ended,        // the connection ended or failed before a whole request arrived
  malformed,    // not an HTTP/1.x request this server can read: 400
  too_large,    // a head or body beyond the limits: 413
  unsupported,  // a body not framed by Content-Length: 501
};

// The answer to a request that could not be read (not for `ended`).
FakeReply refusal(RequestFault fault);

// The request line and header fields up to (without) the blank line.
tl::expected<IncomingRequest, RequestFault> parse_request_head(std::string_view head);

// Reads the next request. `pending` holds what arrived beyond the previous
// request and keeps what arrives beyond this one.
tl::expected<IncomingRequest, RequestFault> read_request(asio::ip::tcp::socket& socket,
                                                         std::string& pending);

// The reply's status line and headers with the blank line after them:
// Content-Type (when there is a body) and Content-Length (not on 1xx, 204
// and 304) unless the reply names them itself, its own headers, and
// "Connection: close" when `closing` and the reply does not say so.
std::string reply_head(const FakeReply& reply, bool closing);

// Writes the head and, unless `head_only`, the body; false when the
// connection failed.
bool write_reply(asio::ip::tcp::socket& socket, const FakeReply& reply, bool closing,
                 bool head_only);

// Whether the reply asks for the connection to be closed after it.
bool reply_closes(const FakeReply& reply);

// "OK", "Not Found", ...; "Unknown" for a code without a common phrase.
std::string_view reason_phrase(int status);

}  // namespace tobrin::testing
