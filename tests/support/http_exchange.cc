/*
 * Turns bytes from a blocking socket into a parsed request, and a reply back into bytes.
 * read_request gathers a head up to its blank line, has parse_request_head check it, then
 * completes the body by the length found there. Bytes beyond that body stay in the caller's
 * buffer, so one buffer has to accompany one socket from request to request. A request that cannot
 * be read comes back as a RequestFault, which refusal maps to an error reply. write_reply sends
 * what reply_head builds, where headers set on the reply take precedence over computed ones.
 */
#include "support/http_exchange.h"

#include <asio/buffer.hpp>
#include <asio/completion_condition.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tobrin::testing {
namespace {

// Far beyond anything the program sends; a client gone astray gets an
// answer instead of filling the memory.
constexpr std::size_t head_limit = std::size_t{64} << 10;
// Compared with the declared length before the rest of the body is read; exactly 268435456 bytes
// still pass.
constexpr std::size_t body_limit = std::size_t{256} << 20;

std::string lower(std::string_view text) {
  std::string lowered(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Blank text has to leave here: substr with npos as its start would throw. For " close " first
  // is 1 and the last match 5, giving five characters.
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether a comma-separated list (Connection's) holds the token, in any case.
bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    // Only the list side is lowered, so the token must be passed in lower case. Without a comma,
    // substr(0, npos) takes the whole remainder.
    if (lower(trim(list.substr(0, comma))) == token) {
      return true;
    }
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

bool names(const FakeReply& reply, std::string_view name) {
  // The name to look for must already be in lower case.
  return std::any_of(reply.headers.begin(), reply.headers.end(),
                     [name](const auto& header) { return lower(header.first) == name; });
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

std::optional<std::size_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto* const end = text.data() + text.size();
  const auto [stop, failed] = std::from_chars(text.data(), end, value);
  // The whole text has to be digits: "12, 12" stops at the comma and is refused, as are a sign, a
  // leading space and a value that overflows 64 bits.
  if (text.empty() || failed != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

tl::expected<IncomingRequest, RequestFault> parse_request_head(std::string_view head) {
  // Without a line break find gives npos, which min turns into the length of the head, so a lone
  // request line parses too.
  const auto line_end = std::min(head.find("\r\n"), head.size());
  const std::string_view line = head.substr(0, line_end);
  const auto method_end = line.find(' ');
  // When there is no first space, the search from 0 finds none either, and the check below catches
  // both cases.
  const auto target_end = line.find(' ', method_end == std::string_view::npos ? 0 : method_end + 1);
  if (method_end == std::string_view::npos || target_end == std::string_view::npos) {
    return tl::unexpected(RequestFault::malformed);
  }
  const auto method = line.substr(0, method_end);
  const auto target = line.substr(method_end + 1, target_end - method_end - 1);
  // Takes everything after the second space, so "GET /a b HTTP/1.1" yields the version "b
  // HTTP/1.1" and is malformed.
  const auto version = line.substr(target_end + 1);
  if (!is_token(method) || !target.starts_with('/') ||
      target.find_first_of(" \t") != std::string_view::npos ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return tl::unexpected(RequestFault::malformed);
  }

  IncomingRequest incoming;
  incoming.request.method = method;
  // The query is dropped: "/a?b=1" is recorded as "/a". Without a question mark npos keeps the
  // whole target.
  incoming.request.path = target.substr(0, target.find('?'));
  bool close = version == "HTTP/1.0";
  std::optional<std::size_t> length;
  auto rest = line_end < head.size() ? head.substr(line_end + 2) : std::string_view();
  while (!rest.empty()) {
    const auto end = std::min(rest.find("\r\n"), rest.size());
    const auto field = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 2) : std::string_view();
    const auto colon = field.find(':');
    if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) {
      return tl::unexpected(RequestFault::malformed);
    }
    auto name = lower(field.substr(0, colon));
    const auto value = trim(field.substr(colon + 1));
    if (name == "connection") {
      // HTTP/1.0 starts out closing and needs "keep-alive" to stay open; HTTP/1.1 starts out open
      // and needs "close" to end. Within one field "close" wins over "keep-alive".
      close = has_token(value, "close") || (close && !has_token(value, "keep-alive"));
    } else if (name == "transfer-encoding") {
      // Bodies are measured by Content-Length alone; going on would leave an encoded body in the
      // buffer to be taken for the next request.
      return tl::unexpected(RequestFault::unsupported);
    } else if (name == "content-length") {
      const auto parsed = decimal(value);
      // A repeated length is accepted when it agrees: 5 and 5 pass, 5 and 6 are malformed.
      if (!parsed || (length && *length != *parsed)) {
        return tl::unexpected(RequestFault::malformed);
      }
      length = parsed;
    }
    // The name is moved from here, so comparisons with it have to come before this line.
    incoming.request.headers.emplace(std::move(name), value);
  }
  incoming.body_length = length.value_or(0);
  if (incoming.body_length > body_limit) {
    return tl::unexpected(RequestFault::too_large);
  }
  incoming.keep_alive = !close;
  return incoming;
}

tl::expected<IncomingRequest, RequestFault> read_request(asio::ip::tcp::socket& socket,
                                                         std::string& pending) {
  asio::error_code failed;
  // The size counts up to and including the blank line, while the buffer may receive more. If
  // pending already holds a complete head, this returns without reading from the socket.
  const std::size_t head_size =
      asio::read_until(socket, asio::dynamic_buffer(pending, head_limit), "\r\n\r\n", failed);
  if (failed) {
    // A dynamic buffer at its limit without the blank line ends in not_found.
    return tl::unexpected(failed == asio::error::not_found ? RequestFault::too_large
                                                           : RequestFault::ended);
  }
  // The four characters cut off are the last line's break and the blank line: "GET / HTTP/1.1"
  // with both is 18 long, and 14 are parsed.
  auto incoming = parse_request_head(std::string_view(pending).substr(0, head_size - 4));
  if (!incoming) {
    // The faulty head is still in pending at this point, so the caller cannot go on to another
    // request with this buffer.
    return incoming;
  }
  pending.erase(0, head_size);
  // Guards the unsigned subtraction below. With a length of 10 and 4 bytes already here, exactly 6
  // more are read; with 15 here, none are, and 5 remain for the next request.
  if (pending.size() < incoming->body_length) {
    asio::read(socket, asio::dynamic_buffer(pending),
               asio::transfer_exactly(incoming->body_length - pending.size()), failed);
    if (failed) {
      return tl::unexpected(RequestFault::ended);
    }
  }
  incoming->request.body = pending.substr(0, incoming->body_length);
  pending.erase(0, incoming->body_length);
  return incoming;
}

FakeReply refusal(RequestFault fault) {
  switch (fault) {
    case RequestFault::too_large:
      return FakeReply{413, R"({"code":"too_large"})"};
    case RequestFault::unsupported:
      return FakeReply{501, R"({"code":"not_implemented"})"};
    case RequestFault::ended:
    case RequestFault::malformed:
      break;
  }
  return FakeReply{400, R"({"code":"bad_request"})"};
}

bool reply_closes(const FakeReply& reply) {
  return std::any_of(reply.headers.begin(), reply.headers.end(), [](const auto& header) {
    return lower(header.first) == "connection" && has_token(header.second, "close");
  });
}

std::string reply_head(const FakeReply& reply, bool closing) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     std::string(reason_phrase(reply.status)) + "\r\n";
  // HTTP gives these statuses no body, so no length is computed for them.
  const bool bodiless =
      (reply.status >= 100 && reply.status < 200) || reply.status == 204 || reply.status == 304;
  if (!reply.body.empty() && !names(reply, "content-type")) {
    head += "Content-Type: " + reply.content_type + "\r\n";
  }
  // An empty body still gets "Content-Length: 0"; without it the client would wait for the
  // connection to close to find the end.
  if (!bodiless && !names(reply, "content-length")) {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  for (const auto& [name, value] : reply.headers) {
    head.append(name).append(": ").append(value).append("\r\n");
  }
  if (closing && !reply_closes(reply)) {
    head += "Connection: close\r\n";
  }
  return head + "\r\n";
}

bool write_reply(asio::ip::tcp::socket& socket, const FakeReply& reply, bool closing,
                 bool head_only) {
  // The buffers below only point into this string and the reply, so both must live until the write
  // returns. For a HEAD request the length still describes the body that is held back.
  const std::string head = reply_head(reply, closing);
  // One gathered write: head and body leave together, so no small segment
  // waits on the peer's delayed acknowledgement.
  const std::array pieces{asio::buffer(head),
                          asio::buffer(reply.body.data(), head_only ? 0 : reply.body.size())};
  asio::error_code failed;
  asio::write(socket, pieces, failed);
  return !failed;
}

std::string_view reason_phrase(int status) {
  // Keep the count in step with the entries: a larger one adds a zero status with an empty phrase,
  // a smaller one does not compile. The search is linear, so order does not matter.
  static constexpr std::array<std::pair<int, std::string_view>, 30> phrases{{
      {100, "Continue"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {413, "Content Too Large"},
      {415, "Unsupported Media Type"},
      {422, "Unprocessable Content"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  }};
  const auto* const found =
      std::find_if(phrases.begin(), phrases.end(),
                   [status](const auto& entry) { return entry.first == status; });
  return found == phrases.end() ? "Unknown" : found->second;
}

}  // namespace tobrin::testing
