// A login item kept in memory: records {"login_item":BOOL} for every change.
#pragma once

#include <atomic>
#include <string>

#include "core/ports/login_item.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class FakeLoginItem final : public ports::LoginItem, public RecordingFake {
 public:
  tl::expected<void, std::string> set_login_item(bool enabled) override {
    // Recorded before the failure check, so a refused change still leaves a record while enabled_
    // keeps its old value.
    record({{"login_item", enabled}});
    if (fail_) {
      return tl::unexpected(std::string("autostart folder not writable"));
    }
    enabled_ = enabled;
    return {};
  }
  tl::expected<bool, std::string> login_item_enabled() override {
    if (fail_) {
      return tl::unexpected(std::string("autostart folder not readable"));
    }
    return enabled_.load();
  }

  bool enabled() const { return enabled_; }
  // Changes the state without a record, and does so even while fail_ is set; the test's own
  // reading through enabled() ignores fail_ too.
  void set_enabled(bool enabled) { enabled_ = enabled; }
  void fail(bool fail) { fail_ = fail; }

 private:
  std::atomic<bool> enabled_{false};
  std::atomic<bool> fail_{false};
};

}  // namespace tobrin::testing
