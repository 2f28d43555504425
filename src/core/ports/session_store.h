// The one secret-store item that keeps the session across restarts: the
// refresh token and the user, as the Saved JSON. One item per API origin.
// No operation ever fails its caller; a store that cannot be reached reads as
// no session, and a session that cannot be written lives in memory only.
#pragma once

#include <tl/expected.hpp>

#include <optional>
#include <string>

#include "core/model/saved_session.h"

namespace tobrin::ports {

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  // The stored session, or nullopt for no item, an unreachable or locked
  // store, or data that is not a valid Saved (the item is left as it is).
  virtual std::optional<session::Saved> load() noexcept = 0;
  // Creates the item or replaces its secret; a failure text otherwise.
  virtual tl::expected<void, std::string> save(const session::Saved& saved) noexcept = 0;
  // Deletes the item; a missing item or a failure is ignored.
  virtual void clear() noexcept = 0;
};

}  // namespace tobrin::ports
