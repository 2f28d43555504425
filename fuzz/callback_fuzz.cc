// Arbitrary bytes as a browser request to the loopback listener: handling
// must never crash, and what it decides must hold together.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/auth/callback_reply.h"
#include "core/auth/callback_request.h"

namespace {

// The state the seeds carry, so the fuzzer reaches the code paths behind it.
constexpr std::string_view expected_state = "fuzz-state-0123456789abcdefghijklmnopqrstuv";
constexpr std::string_view other_state = "fuzz-state-0123456789abcdefghijklmnopqrstuw";

bool well_formed(const std::string& reply) {
  const auto head_end = reply.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  const auto body_size = reply.size() - head_end - 4;
  return reply.find("Content-Length: " + std::to_string(body_size) + "\r\n") < head_end;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tobrin::auth;
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  const CallbackHandling handling = handle_callback_request(received, expected_state);

  if (handling.reply && !well_formed(callback_reply_bytes(*handling.reply))) {
    std::abort();
  }
  if (!handling.outcome) {
    // Waiting on: never after a success or refusal reply.
    if (handling.reply == CallbackReply::success || handling.reply == CallbackReply::refusal) {
      std::abort();
    }
    return 0;
  }
  // Only the expected state ends the wait: the request has one last
  // "state", which cannot equal another state as well.
  if (handle_callback_request(received, other_state).outcome) {
    std::abort();
  }
  if (const auto* code = std::get_if<CodeReceived>(&*handling.outcome)) {
    if (handling.reply != CallbackReply::success || code->code.empty() ||
        code->code.size() > max_code_bytes) {
      std::abort();
    }
  } else if (!std::holds_alternative<Refused>(*handling.outcome) ||
             handling.reply != CallbackReply::refusal) {
    std::abort();
  }
  return 0;
}
