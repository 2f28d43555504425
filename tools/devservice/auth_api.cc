// POST /auth/desktop/token, /auth/refresh and /auth/logout, and the bearer
// token check of every other API call.
#include <algorithm>

#include "core/crypto/base64url.h"
#include "core/crypto/sha256.h"
#include "ids.h"
#include "request_body.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// Retired refresh tokens remembered per session for reuse detection.
constexpr std::size_t max_retired = 20;

// RFC 7636: 43 to 128 characters of [A-Z a-z 0-9 - . _ ~].
bool is_valid_verifier(std::string_view verifier) {
  // The length is counted in bytes, which equals characters here because only ASCII passes the
  // test below.
  if (verifier.size() < 43 || verifier.size() > 128) {
    return false;
  }
  // The ranges are spelled out because std::isalnum follows the C locale and is undefined for
  // negative char values.
  return std::all_of(verifier.begin(), verifier.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  });
}

// Null stands for both a missing member and one of another type, so callers answer the two alike.
// The pointer leads into `object`, which must outlive it.
const std::string* string_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return nullptr;
  }
  return &found->get_ref<const std::string&>();
}

// The cast drops the fraction: 1500 ms gives 1.
long long seconds_of(std::chrono::milliseconds lifetime) {
  return std::chrono::duration_cast<std::chrono::seconds>(lifetime).count();
}

// The AuthSession answer, with a fresh access token and `refresh_token`.
Reply session_answer(ServiceCore& core, const Session& session, const std::string& refresh_token) {
  // The token is bound to the session's id, which is how revoke_session finds it later. Its expiry
  // and the "expiresIn" below come from the same option and must stay in step.
  const std::string access = core.auth.issue_access_token(
      session.id, ServiceCore::now() + core.options.access_token_lifetime);
  return json_reply(200, {{"accessToken", access},
                          {"tokenType", "Bearer"},
                          {"expiresIn", seconds_of(core.options.access_token_lifetime)},
                          {"refreshToken", refresh_token},
                          {"user", user_json(core.store.user)}});
}

Reply invalid_grant(std::string_view message) {
  return error_reply(400, "invalid_grant", message);
}

}  // namespace

// Gives the session id, or a finished 401 that handle_api returns as it is. A missing, expired or
// unknown token each leads to a 401, but only expiry has its own code, "token_expired", so a
// client can tell when a refresh may help.
tl::expected<std::string, Reply> authenticate(ServiceCore& core, const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view scheme = "bearer ";
  std::string token;
  // The scheme is seven characters with its space, and the strict comparison leaves at least one
  // for the token.
  if (header.size() > scheme.size()) {
    std::string prefix = header.substr(0, scheme.size());
    // HTTP scheme names ignore case, so "Bearer" and "BEARER" both match. Taking unsigned char
    // keeps std::tolower defined for bytes above 127.
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (prefix == scheme) {
      token = header.substr(scheme.size());
    }
  }
  if (token.empty()) {
    return tl::unexpected(error_reply(401, "unauthorized", "A bearer access token is required."));
  }
  const AccessResult result = core.auth.check_access_token(token, ServiceCore::now());
  if (result.check == AccessCheck::expired) {
    return tl::unexpected(error_reply(401, "token_expired", "The access token has expired."));
  }
  // A known token is not enough: its session must still be in the store, so removing a session
  // there also ends the tokens that AuthState still holds for it.
  if (result.check != AccessCheck::valid || core.store.find_session(result.session_id) == nullptr) {
    return tl::unexpected(error_reply(401, "unauthorized", "The access token is not valid."));
  }
  return result.session_id;
}

Reply exchange_code(ServiceCore& core, const httplib::Request& request) {
  auto body = read_json_object(request);
  if (!body) {
    return body.error();
  }
  // These three point into `body`, which has to stay alive and unchanged while they are used.
  const std::string* code = string_member(*body, "code");
  const std::string* verifier = string_member(*body, "codeVerifier");
  const std::string* redirect_uri = string_member(*body, "redirectUri");
  const auto device = body->find("device");
  // The checks of the body's shape come before take_code, so a malformed request does not use up
  // the code.
  if (code == nullptr || verifier == nullptr || redirect_uri == nullptr) {
    return error_reply(400, "invalid_request",
                       R"("code", "codeVerifier" and "redirectUri" must be strings.)");
  }
  // "device" may be left out; the session then stores an empty object.
  if (device != body->end() && !device->is_object()) {
    return error_reply(400, "invalid_request", "\"device\" must be an object.");
  }
  // The code is used up by this attempt whatever its outcome.
  const auto issued = core.auth.take_code(*code);
  if (!issued) {
    return invalid_grant("The code is unknown or was already used.");
  }
  // take_code also hands out expired codes, so the time is compared here. A code is already
  // expired at the very moment of expires_at.
  if (issued->expires_at <= ServiceCore::now()) {
    return invalid_grant("The code has expired.");
  }
  if (*redirect_uri != issued->redirect_uri) {
    return invalid_grant("The redirect URI is not the one the code was issued for.");
  }
  if (!is_valid_verifier(*verifier)) {
    return invalid_grant("The code verifier is malformed.");
  }
  // This is the S256 transform of RFC 7636: the desktop sent the digest when it asked to connect
  // and proves now that it knows the text behind it.
  const std::string challenge = crypto::base64url_encode(crypto::sha256(*verifier));
  // The time taken must not tell how much of the challenge matched.
  if (!equal_in_constant_time(challenge, issued->challenge)) {
    return invalid_grant("The code verifier does not match the code challenge.");
  }
  // The plain token goes only into the answer; the store receives its digest, so it cannot be
  // shown again later.
  const std::string refresh = new_secret();
  core.store.sessions.push_back(Session{new_record_id(),
                                        secret_digest(refresh),
                                        {},
                                        device != body->end() ? *device : Json::object(),
                                        now_iso8601()});
  // Persisted before the answer is built, so the change is handed over before the client learns
  // its refresh token.
  core.persist();
  return session_answer(core, core.store.sessions.back(), refresh);
}

Reply refresh_tokens(ServiceCore& core, const httplib::Request& request) {
  auto body = read_json_object(request);
  if (!body) {
    return body.error();
  }
  const std::string* refresh = string_member(*body, "refreshToken");
  if (refresh == nullptr) {
    return error_reply(400, "invalid_request", "\"refreshToken\" must be a string.");
  }
  const std::string digest = secret_digest(*refresh);
  Session* session = core.store.find_session_by_refresh(digest);
  // The digest is not a current one. It is either a retired one, which ends its session, or
  // unknown; the client gets the same 401 for both.
  if (session == nullptr) {
    if (Session* leaked = core.store.find_session_by_retired(digest)) {
      // A rotated-away token came back: someone else holds it. End the session.
      core.auth.revoke_session(leaked->id);
      // Comes after revoke_session because both read the id through `leaked`, which must not be
      // used once its session is removed.
      core.store.remove_session(leaked->id);
      core.persist();
    }
    return error_reply(401, "invalid_refresh_token", "The refresh token is not valid.");
  }
  const std::string next = new_secret();
  // The current digest has to be retired before it is overwritten below, or its later reuse would
  // look like an unknown token.
  session->retired_digests.push_back(session->refresh_digest);
  // The oldest digest is at the front. With 20 held, this call makes 21 and drops the first; one
  // erase is enough, as each call adds one. A token older than that counts as unknown and no
  // longer ends the session.
  if (session->retired_digests.size() > max_retired) {
    session->retired_digests.erase(session->retired_digests.begin());
  }
  session->refresh_digest = secret_digest(next);
  core.persist();
  // Access tokens issued earlier for this session are not revoked and stay good until their own
  // expiry.
  return session_answer(core, *session, next);
}

// Revoking drops the session's access tokens, and removing it drops its refresh digests.
// `session_id` is the router's own string, not one inside the store, so it outlives the removal.
Reply log_out(ServiceCore& core, const std::string& session_id) {
  core.auth.revoke_session(session_id);
  core.store.remove_session(session_id);
  core.persist();
  return no_content_reply();
}

}  // namespace tobrin::devservice
