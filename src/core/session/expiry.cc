/*
 * Turns a token's lifetime into a steady-clock deadline and tests deadlines against a fixed
 * margin.
 */
#include "core/session/expiry.h"

namespace tobrin::session {
namespace {

constexpr auto refresh_margin = std::chrono::seconds(30);

}  // namespace

Clock::time_point expiry_instant(Clock::time_point now, std::uint64_t expires_in) {
  const auto headroom =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  // Compared before adding, because the sum could overflow the clock's range.
  if (headroom.count() < 0 || expires_in >= static_cast<std::uint64_t>(headroom.count())) {
    return Clock::time_point::max();
  }
  return now + std::chrono::seconds(static_cast<std::int64_t>(expires_in));
}

bool expires_later_than_margin(Clock::time_point expires_at, Clock::time_point now) {
  if (expires_at <= now) {
    return false;
  }
  // Strictly greater: with exactly 30 seconds left the answer is false, with 31 it is true.
  return expires_at - now > refresh_margin;
}

}  // namespace tobrin::session
