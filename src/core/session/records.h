// The records of a session: what the service sends for a token request, and
// what the program keeps in the secret store. Reading is strict (a key twice
// in one object, a wrong type or a missing required member makes the record
// unreadable); members a record does not name are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/strict_parse.h"
#include "core/model/saved_session.h"

namespace tobrin::session {

// The user as the service sends it.
struct ApiUser {
  std::string id;
  std::string email;
  std::string display_name;
};

User to_user(const ApiUser& user);

// {"id","email","displayName"} in that order.
json::Json user_to_json(const User& user);

// The service's answer to /auth/refresh and /auth/desktop/token.
struct AuthSession {
  std::string access_token;
  std::uint64_t expires_in = 0;              // seconds from now
  std::optional<std::string> refresh_token;  // absent or null: none new
  std::optional<ApiUser> user;               // absent or null: none new
};

// "accessToken" string; "expiresIn" a non-negative integer written without
// fraction or exponent and within 64 bits unsigned; "refreshToken" string or
// null or absent; "user" an object of three strings, null or absent.
std::optional<AuthSession> parse_auth_session(std::string_view text);

// Both members required, and all three members of the user.
std::optional<Saved> parse_saved(std::string_view text);

// Compact JSON, keys in the order refreshToken, user{id, email, displayName},
// no trailing newline.
std::string write_saved(const Saved& saved);

}  // namespace tobrin::session
