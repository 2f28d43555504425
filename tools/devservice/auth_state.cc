/*
 * Keeps pending connect requests, codes and access tokens in three maps keyed by the digest of a
 * random secret. The caller gets the secret itself once, and a lookup digests whatever comes back.
 * Requests and codes leave their map on first use, while a token can be checked repeatedly. Old
 * entries are cleared only when a request is added or a token issued, so a lookup can still meet
 * an expired one and its time must be compared.
 */
#include "auth_state.h"

#include "ids.h"

namespace tobrin::devservice {
namespace {

// How long the connect page's buttons stay good.
constexpr auto pending_lifetime = std::chrono::minutes(10);

}  // namespace

void AuthState::purge(SteadyTime now) {
  std::erase_if(pending_, [&](const auto& entry) { return entry.second.expires_at <= now; });
  std::erase_if(codes_, [&](const auto& entry) { return entry.second.expires_at <= now; });
  // Expired access tokens stay a while, so that their refusal can say
  // "token_expired" rather than "unauthorized".
  std::erase_if(access_, [&](const auto& entry) {
    // A token that expires at 12:00 is reported as expired until a purge at 13:00 or later; after
    // that it is unknown.
    return entry.second.expires_at + std::chrono::hours(1) <= now;
  });
}

std::string AuthState::add_pending(ConnectRequest request, SteadyTime now) {
  purge(now);
  std::string id = new_secret();
  pending_.emplace(secret_digest(id), Pending{std::move(request), now + pending_lifetime});
  return id;
}

std::optional<ConnectRequest> AuthState::take_pending(std::string_view id, SteadyTime now) {
  const auto found = pending_.find(secret_digest(id));
  if (found == pending_.end()) {
    return std::nullopt;
  }
  // Moved out first because erasing ends the entry's life. An expired request is erased too, then
  // refused.
  Pending pending = std::move(found->second);
  pending_.erase(found);
  if (pending.expires_at <= now) {
    return std::nullopt;
  }
  return std::move(pending.request);
}

std::string AuthState::issue_code(const ConnectRequest& request, SteadyTime expires_at) {
  std::string code = new_secret();
  codes_.emplace(secret_digest(code),
                 IssuedCode{request.redirect_uri, request.challenge, expires_at});
  return code;
}

// Takes no time and judges no expiry; exchange_code compares the returned expires_at.
std::optional<IssuedCode> AuthState::take_code(std::string_view code) {
  const auto found = codes_.find(secret_digest(code));
  if (found == codes_.end()) {
    return std::nullopt;
  }
  IssuedCode issued = std::move(found->second);
  codes_.erase(found);
  return issued;
}

std::string AuthState::issue_access_token(const std::string& session_id, SteadyTime expires_at) {
  purge(std::chrono::steady_clock::now());
  std::string token = new_secret();
  access_.emplace(secret_digest(token), Access{session_id, expires_at});
  return token;
}

// An unknown token gives the default result, `unknown` with an empty session id. At exactly
// expires_at the token counts as expired.
AccessResult AuthState::check_access_token(std::string_view token, SteadyTime now) const {
  const auto found = access_.find(secret_digest(token));
  if (found == access_.end()) {
    return {};
  }
  return {found->second.expires_at > now ? AccessCheck::valid : AccessCheck::expired,
          found->second.session_id};
}

// The map is keyed by token digest, so finding a session's tokens, of which there may be several,
// takes a full scan.
void AuthState::revoke_session(std::string_view session_id) {
  std::erase_if(access_, [&](const auto& entry) { return entry.second.session_id == session_id; });
}

// Because the check needs an expiry later than now, every token reads as expired at once. The
// entries and sessions stay, so a refresh still works.
void AuthState::expire_all_access_tokens(SteadyTime now) {
  for (auto& [digest, access] : access_) {
    access.expires_at = now;
  }
}

void AuthState::clear() {
  pending_.clear();
  codes_.clear();
  access_.clear();
}

}  // namespace tobrin::devservice
