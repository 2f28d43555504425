// Answers remembered by Idempotency-Key, so that a retried request gets the
// first answer again instead of acting twice.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "reply.h"

namespace tobrin::devservice {

class IdempotencyBook {
 public:
  enum class Found { none, replay, mismatch };
  struct Lookup {
    Found found = Found::none;
    Reply reply;
  };

  // `fingerprint` identifies the request (method, path, body): the same key
  // with another request is a mismatch.
  Lookup find(std::string_view key, std::string_view fingerprint) const;
  void remember(std::string key, std::string fingerprint, Reply reply);
  void clear();

 private:
  struct Entry {
    std::string fingerprint;
    Reply reply;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::deque<std::string> order_;
};

// A key the service accepts: 1 to 255 visible ASCII characters.
bool is_valid_idempotency_key(std::string_view key);

}  // namespace tobrin::devservice
