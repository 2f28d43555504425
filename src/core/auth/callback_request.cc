/*
 * Judges one browser request in a fixed order: encoding, method, path, state, and only then
 * refusal or code. Because the state comes before the last two, a request that lacks the right one
 * cannot end the wait, whatever else it carries.
 */
#include "core/auth/callback_request.h"

#include <openssl/crypto.h>

#include "core/auth/callback_target.h"
#include "core/auth/form_encoding.h"
#include "core/text/utf8.h"

namespace tobrin::auth {
namespace {

struct RequestLine {
  std::string_view method;
  std::string_view target;
};

// "GET /callback?code=x HTTP/1.1" gives the method "GET" and the target "/callback?code=x".
// Without a second space the target runs to the end of the line. Both views point into `received`.
std::optional<RequestLine> request_line(std::string_view received) {
  std::string_view line = received.substr(0, received.find('\n'));
  if (line.size() < received.size() && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  const auto space = line.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view target = line.substr(space + 1);
  target = target.substr(0, target.find(' '));
  return RequestLine{line.substr(0, space), target};
}

// The lengths are public; the bytes are compared in constant time.
bool same_state(std::string_view given, std::string_view expected) {
  // The size test comes first also because CRYPTO_memcmp reads `expected.size()` bytes from both
  // sides.
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

CallbackHandling reply_only(CallbackReply reply) {
  return {reply, std::nullopt};
}

}  // namespace

CallbackHandling handle_callback_request(std::string_view received,
                                         std::string_view expected_state) {
  if (!text::is_valid_utf8(received)) {
    return {};
  }
  const auto line = request_line(received);
  if (!line || line->method != "GET") {
    return reply_only(CallbackReply::not_found);
  }
  const auto target = parse_callback_target(line->target);
  if (!target || target->path != "/callback") {
    return reply_only(CallbackReply::not_found);
  }

  std::optional<std::string> code;
  std::optional<std::string> state;
  bool refused = false;
  // A later pair overwrites an earlier one of the same name. An "error" pair counts whatever its
  // value.
  for (auto& [name, value] : parse_form_pairs(target->query.value_or(""))) {
    if (name == "code") {
      code = std::move(value);
    } else if (name == "state") {
      state = std::move(value);
    } else if (name == "error") {
      refused = true;
    }
  }

  if (!state || !same_state(*state, expected_state)) {
    return reply_only(CallbackReply::bad_request);
  }
  // Tested before the code, so a request with both "error" and "code" is a refusal.
  if (refused) {
    return {CallbackReply::refusal, Refused{}};
  }
  if (code && !code->empty() && code->size() <= max_code_bytes) {
    return {CallbackReply::success, CodeReceived{std::move(*code)}};
  }
  // The state was right but the code is missing, empty or too long; the wait goes on.
  return reply_only(CallbackReply::bad_request);
}

}  // namespace tobrin::auth
