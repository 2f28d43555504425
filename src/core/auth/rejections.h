// The rejection texts of connect, cancel_connect and disconnect that are not
// an ApiError kind.
#pragma once

namespace tobrin::auth {

inline constexpr const char* cancelled_rejection = "cancelled";
inline constexpr const char* timeout_rejection = "timeout";
// A poisoned pending_connect, settings or notebook-cache lock.
inline constexpr const char* lock_rejection = "lock";

}  // namespace tobrin::auth
