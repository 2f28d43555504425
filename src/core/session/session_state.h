// The content of the session slot: the access token held in memory and the
// stored session as last read or written.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/session/expiry.h"
#include "core/session/records.h"

namespace tobrin::session {

struct AccessToken {
  std::string token;
  Clock::time_point expires_at;
};

// `saved` has three states: not read from the store yet, read and there is
// none, or the stored session.
struct NotLoaded {};
struct NoSession {};
using SavedSlot = std::variant<NotLoaded, NoSession, Saved>;

// Invariant: `access` is present only while `saved` holds a Saved.
struct SessionState {
  std::optional<AccessToken> access;
  SavedSlot saved = NotLoaded{};
};

}  // namespace tobrin::session
