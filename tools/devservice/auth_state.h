// The short-lived parts of signing in: connect requests waiting for the
// user's decision, authorization codes and access tokens. Secrets are kept
// as digests only. Not thread-safe: the service's lock guards it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::devservice {

using SteadyTime = std::chrono::steady_clock::time_point;

// What a desktop asked for on the connect page.
struct ConnectRequest {
  std::string redirect_uri;
  std::string state;
  std::string challenge;
};

struct IssuedCode {
  std::string redirect_uri;
  std::string challenge;
  SteadyTime expires_at;
};

enum class AccessCheck { valid, expired, unknown };

struct AccessResult {
  AccessCheck check = AccessCheck::unknown;
  std::string session_id;
};

class AuthState {
 public:
  // Keeps the request until the user decides; answers its identifier,
  // which the page's form sends back.
  std::string add_pending(ConnectRequest request, SteadyTime now);
  // The request, once: it is removed whatever happens next.
  std::optional<ConnectRequest> take_pending(std::string_view id, SteadyTime now);

  // A new single-use code bound to the redirect URI and the challenge.
  std::string issue_code(const ConnectRequest& request, SteadyTime expires_at);
  // The code's record, removed on first use (also when it had expired).
  std::optional<IssuedCode> take_code(std::string_view code);

  std::string issue_access_token(const std::string& session_id, SteadyTime expires_at);
  AccessResult check_access_token(std::string_view token, SteadyTime now) const;
  void revoke_session(std::string_view session_id);
  void expire_all_access_tokens(SteadyTime now);
  void clear();

 private:
  void purge(SteadyTime now);

  struct Pending {
    ConnectRequest request;
    SteadyTime expires_at;
  };
  struct Access {
    std::string session_id;
    SteadyTime expires_at;
  };
  std::map<std::string, Pending, std::less<>> pending_;
  std::map<std::string, IssuedCode, std::less<>> codes_;
  std::map<std::string, Access, std::less<>> access_;
};

}  // namespace tobrin::devservice
