// A call's time limit as GDBus takes it: int milliseconds, a longer one cut
// to the largest it can hold.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace tobrin::platform {

inline int dbus_timeout_ms(std::chrono::milliseconds duration) {
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(duration.count(), G_MAXINT));
}

}  // namespace tobrin::platform
