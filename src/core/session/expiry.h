// When an access token expires, on the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace tobrin::session {

using Clock = std::chrono::steady_clock;

// now + expires_in seconds. An "expiresIn" so large that the sum cannot be
// represented on the clock is taken as the far future (the clock's maximum):
// the service meant "does not expire soon", and refusing the answer would
// sign the user out for a harmless oddity.
Clock::time_point expiry_instant(Clock::time_point now, std::uint64_t expires_in);

// Whether the token is still usable: it expires more than 30 seconds after now.
bool expires_later_than_margin(Clock::time_point expires_at, Clock::time_point now);

}  // namespace tobrin::session
