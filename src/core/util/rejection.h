// The fixed rejections a page can receive from a command, beside the
// service's error kinds (api::ApiError) and the texts of failures that carry
// their own words (a settings save, a window operation). Each is spelled
// here only.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <string>
#include <string_view>

namespace tobrin {

enum class Rejection {
  lock,           // a record's lock was poisoned by a crash while it was held
  settings_lock,  // the same, for a settings change (nothing changed)
  taken,          // the shortcut is held by someone else or cannot be one
  cancelled,      // the connect was cancelled
  timeout,        // the connect's browser never came back
  error,          // anything else that failed
};

// Every rejection, for the contract the pages are checked against.
inline constexpr std::array all_rejections{Rejection::lock,    Rejection::settings_lock,
                                           Rejection::taken,   Rejection::cancelled,
                                           Rejection::timeout, Rejection::error};

constexpr std::string_view rejection_text(Rejection rejection) {
  switch (rejection) {
    case Rejection::lock:
      return "lock";
    case Rejection::settings_lock:
      return "settings lock";
    case Rejection::taken:
      return "taken";
    case Rejection::cancelled:
      return "cancelled";
    case Rejection::timeout:
      return "timeout";
    case Rejection::error:
      return "error";
  }
  return "error";
}

inline tl::unexpected<std::string> rejected(Rejection rejection) {
  return tl::unexpected(std::string(rejection_text(rejection)));
}

}  // namespace tobrin
