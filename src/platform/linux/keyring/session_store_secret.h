// The session store on the Secret Service (gnome-keyring, KWallet) through
// libsecret: one item in the default collection with the attributes
// service = "app.tobrin.desktop" and account = "session " + API origin, whose
// secret is the Saved JSON. The calls are synchronous D-Bus round trips;
// the session makes them on the runtime's blocking executor.
#pragma once

#include <string>
#include <string_view>

#include "core/ports/session_store.h"

namespace tobrin::platform {

class SecretSessionStore final : public ports::SessionStore {
 public:
  // api_origin: scheme and host of the service API, e.g. build::api_origin.
  explicit SecretSessionStore(std::string_view api_origin);

  std::optional<session::Saved> load() noexcept override;
  tl::expected<void, std::string> save(const session::Saved& saved) noexcept override;
  void clear() noexcept override;

 private:
  std::string account_;
  std::string label_;
};

}  // namespace tobrin::platform
