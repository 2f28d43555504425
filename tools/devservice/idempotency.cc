/*
 * Keeps a bounded number of replies by key. A map holds fingerprint and reply, while a deque holds
 * the keys in order of arrival to choose which one leaves.
 */
#include "idempotency.h"

#include <algorithm>

namespace tobrin::devservice {
namespace {

constexpr std::size_t max_entries = 10000;

}  // namespace

IdempotencyBook::Lookup IdempotencyBook::find(std::string_view key,
                                              std::string_view fingerprint) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) {
    return {};
  }
  if (found->second.fingerprint != fingerprint) {
    return {Found::mismatch, {}};
  }
  return {Found::replay, found->second.reply};
}

void IdempotencyBook::remember(std::string key, std::string fingerprint, Reply reply) {
  if (entries_.size() >= max_entries && !order_.empty()) {
    // With 10000 entries held, the key at the front, remembered earliest, makes room for the new
    // one.
    entries_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  entries_.insert_or_assign(std::move(key), Entry{std::move(fingerprint), std::move(reply)});
}

void IdempotencyBook::clear() {
  entries_.clear();
  order_.clear();
}

bool is_valid_idempotency_key(std::string_view key) {
  if (key.empty() || key.size() > 255) {
    return false;
  }
  // Bytes from 0x80 up fail whether char is signed or not: they are negative or above 0x7E.
  return std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace tobrin::devservice
