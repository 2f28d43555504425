// The secret store of the harness: kept in memory, reporting
// {"secret":"save"|"clear"} and never the secret itself.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "core/ports/session_store.h"

namespace tobrin::harness {

class ObservedSessionStore final : public ports::SessionStore {
 public:
  using Report = std::function<void(const char* what)>;
  explicit ObservedSessionStore(Report report) : report_(std::move(report)) {}

  std::optional<session::Saved> load() noexcept override {
    const std::lock_guard held(mutex_);
    return saved_;
  }
  tl::expected<void, std::string> save(const session::Saved& saved) noexcept override {
    {
      const std::lock_guard held(mutex_);
      saved_ = saved;
    }
    report_("save");
    return {};
  }
  void clear() noexcept override {
    {
      const std::lock_guard held(mutex_);
      saved_.reset();
    }
    report_("clear");
  }
  // Set up by a control line; not reported.
  void put(session::Saved saved) {
    const std::lock_guard held(mutex_);
    saved_ = std::move(saved);
  }

 private:
  Report report_;
  std::mutex mutex_;
  std::optional<session::Saved> saved_;
};

}  // namespace tobrin::harness
