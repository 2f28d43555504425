/*
 * Keeps one optional session in memory and counts the calls to load, save and clear, with each
 * method here taking the same mutex so that a test can look on while other threads use the store.
 */
#include "support/memory_session_store.h"

namespace tobrin::testing {

std::optional<session::Saved> MemorySessionStore::load() noexcept {
  std::lock_guard held(mutex_);
  ++loads_;
  return stored_;
}

tl::expected<void, std::string> MemorySessionStore::save(const session::Saved& saved) noexcept {
  std::lock_guard held(mutex_);
  ++saves_;
  // A refused save has already been counted, and it leaves the earlier value in place for load.
  if (fail_saves_) {
    return tl::unexpected(std::string("the store refused the write"));
  }
  stored_ = saved;
  return {};
}

void MemorySessionStore::clear() noexcept {
  std::lock_guard held(mutex_);
  ++clears_;
  stored_.reset();
}

std::optional<session::Saved> MemorySessionStore::stored() const {
  std::lock_guard held(mutex_);
  return stored_;
}

int MemorySessionStore::loads() const {
  std::lock_guard held(mutex_);
  return loads_;
}

int MemorySessionStore::saves() const {
  std::lock_guard held(mutex_);
  return saves_;
}

int MemorySessionStore::clears() const {
  std::lock_guard held(mutex_);
  return clears_;
}

void MemorySessionStore::fail_saves(bool fail) {
  std::lock_guard held(mutex_);
  fail_saves_ = fail;
}

}  // namespace tobrin::testing
