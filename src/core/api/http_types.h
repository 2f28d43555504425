// The plain data of one HTTP exchange, as the net client sends and answers it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrin::api {

enum class HttpMethod { get, post };

using HttpHeader = std::pair<std::string, std::string>;

struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;
  // Sent as given, after the client's own User-Agent and Accept.
  std::vector<HttpHeader> headers;
  // Sent as the request body; none sends no body (and no Content-Type).
  std::optional<std::string> body;
};

// The final answer (after any redirects the client followed).
struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final answer, names as received
  std::string body;
  // False when the head arrived but the body could not be read in full (the
  // connection dropped, or the time limit ran out while it was read); `body`
  // then holds what arrived.
  bool body_complete = true;

  // The first header of that name (ASCII case-insensitive), or nullopt.
  std::optional<std::string_view> header(std::string_view name) const;
};

// No answer's head arrived: name lookup, connection, TLS, proxy, time limit,
// a connection dropped before the head, or a redirect that could not be
// followed. The text is the transfer library's, and holds no request data.
struct TransportError {
  std::string message;
};

}  // namespace tobrin::api
