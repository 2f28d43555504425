// What one browser request to the loopback listener means: the reply it
// gets, and whether the wait ends with it. Pure: bytes in, a verdict out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/auth/callback_reply.h"

namespace tobrin::auth {

// How the wait for the browser ends.
struct CodeReceived {
  std::string code;
};
struct Refused {};
struct Cancelled {};
struct TimedOut {};
using CallbackOutcome = std::variant<CodeReceived, Refused, Cancelled, TimedOut>;

struct CallbackHandling {
  // None: close the connection without a reply.
  std::optional<CallbackReply> reply;
  // None: keep waiting. Otherwise CodeReceived or Refused.
  std::optional<CallbackOutcome> outcome;
};

inline constexpr std::size_t max_code_bytes = 256;

// `received` is everything read from the connection. Only a GET of
// "/callback" (after normalisation) whose last "state" equals
// `expected_state` can end the wait: with a refusal when an "error" pair is
// present, else with a code of 1 to 256 bytes.
CallbackHandling handle_callback_request(std::string_view received,
                                         std::string_view expected_state);

}  // namespace tobrin::auth
