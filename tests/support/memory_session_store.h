// A session store kept in memory, for tests: records what was asked of it
// and can be told to fail its writes.
#pragma once

#include <mutex>
#include <optional>

#include "core/ports/session_store.h"

namespace tobrin::testing {

class MemorySessionStore final : public ports::SessionStore {
 public:
  explicit MemorySessionStore(std::optional<session::Saved> initial = std::nullopt)
      : stored_(std::move(initial)) {}

  std::optional<session::Saved> load() noexcept override;
  tl::expected<void, std::string> save(const session::Saved& saved) noexcept override;
  void clear() noexcept override;

  std::optional<session::Saved> stored() const;
  int loads() const;
  int saves() const;
  int clears() const;
  void fail_saves(bool fail);

 private:
  mutable std::mutex mutex_;
  std::optional<session::Saved> stored_;
  int loads_ = 0;
  int saves_ = 0;
  int clears_ = 0;
  bool fail_saves_ = false;
};

}  // namespace tobrin::testing
