// The frontmost application and the selection permission, as a test sets them.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/ports/selection_sources.h"

namespace tobrin::testing {

class FakeWorkspace final : public ports::Workspace {
 public:
  std::optional<std::string> frontmost_app_name() override {
    const std::lock_guard held(mutex_);
    return app_;
  }
  capture::Permission accessibility_permission() override { return permission_; }
  void request_accessibility_permission() override {
    ++requests_;
    if (grant_on_request_) {
      permission_ = capture::Permission::granted;
    }
  }

  void set_app(std::optional<std::string> app) {
    const std::lock_guard held(mutex_);
    app_ = std::move(app);
  }
  void set_permission(capture::Permission permission) { permission_ = permission; }
  // A request for the permission grants it (the user says yes at once).
  void grant_on_request(bool grant) { grant_on_request_ = grant; }
  int requests() const { return requests_; }

 private:
  std::mutex mutex_;
  std::optional<std::string> app_;
  std::atomic<capture::Permission> permission_{capture::Permission::not_needed};
  std::atomic<bool> grant_on_request_{false};
  std::atomic<int> requests_{0};
};

}  // namespace tobrin::testing
