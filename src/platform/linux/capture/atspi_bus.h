// A connection of the reader's own to the accessibility bus, and the
// desktop's accessibility switch.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/base/glib_ptr.h"

namespace tobrin::platform {

// A private GDBus connection to the accessibility bus. GDBus does its I/O
// on its own worker thread and shares nothing with libatspi, whose single
// connection belongs to GTK's accessibility bridge on the main loop; calls
// here are synchronous and may come from any thread.
class AtspiBus {
 public:
  AtspiBus() = default;
  ~AtspiBus();
  AtspiBus(const AtspiBus&) = delete;
  AtspiBus& operator=(const AtspiBus&) = delete;

  // Connects on first use and again after the bus went away; false when
  // there is no accessibility bus.
  bool connect();
  void set_timeout(std::chrono::milliseconds timeout) {
    timeout_ms_.store(static_cast<int>(timeout.count()));
  }

  // The reply, or nullptr on any error or a reply of another type.
  VariantPtr call(const std::string& name, const std::string& path, const char* interface,
                  const char* method, GVariant* args, const char* reply_type);
  // The process behind a bus name; nullopt when the bus does not say.
  std::optional<pid_t> process_of(const std::string& name);

 private:
  std::mutex mutex_;
  ObjectPtr<GDBusConnection> connection_;
  std::atomic<int> timeout_ms_{400};
  // The processes behind the unique names met on this connection.
  static constexpr std::size_t processes_kept = 256;
  std::map<std::string, pid_t> processes_;
};

// Toolkits expose their accessibility only while the desktop's switch
// (org.a11y.Status IsEnabled, which the desktop keeps as a lasting
// setting) is on. Turns it on when it is off and puts it back when
// destroyed; leaves it alone when it was already on.
class AccessibilitySwitch {
 public:
  AccessibilitySwitch();
  ~AccessibilitySwitch();
  AccessibilitySwitch(const AccessibilitySwitch&) = delete;
  AccessibilitySwitch& operator=(const AccessibilitySwitch&) = delete;

  // True when this program turned it on.
  bool turned_on() const { return turned_on_; }

  // The switch as the desktop reports it; nullopt without an accessibility
  // bus launcher.
  static std::optional<bool> read();
  static bool write(bool enabled);

 private:
  bool turned_on_ = false;
};

}  // namespace tobrin::platform
