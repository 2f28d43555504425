/*
 * Converts session records between JSON text and structs. Both parsers go through the strict
 * parser, require an object at the top and return nothing at the first member that does not fit,
 * so a caller never gets a half-filled record. They share one user reader, which can fill either
 * user type.
 */
#include "core/session/records.h"

namespace tobrin::session {
namespace {

std::optional<std::string> string_member(const json::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

// Record is brace-initialised from id, email and display name, so a type used here must declare
// these three strings in that order; swapped fields would still compile and mix up the values.
template <class Record>
std::optional<Record> read_user_like(const json::Json& value) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  auto id = string_member(value, "id");
  auto email = string_member(value, "email");
  auto display_name = string_member(value, "displayName");
  if (!id || !email || !display_name) {
    return std::nullopt;
  }
  return Record{std::move(*id), std::move(*email), std::move(*display_name)};
}

}  // namespace

User to_user(const ApiUser& user) {
  return User{user.id, user.email, user.display_name};
}

json::Json user_to_json(const User& user) {
  json::Json out = json::Json::object();
  out["id"] = user.id;
  out["email"] = user.email;
  out["displayName"] = user.display_name;
  return out;
}

std::optional<AuthSession> parse_auth_session(std::string_view text) {
  const auto parsed = json::parse_strict(text);
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  const json::Json& object = *parsed;
  AuthSession session;

  auto access_token = string_member(object, "accessToken");
  if (!access_token) {
    return std::nullopt;
  }
  session.access_token = std::move(*access_token);

  // The strict parser keeps a number unsigned only when it is a non-negative
  // integer without fraction or exponent that fits 64 bits.
  const auto expires_in = object.find("expiresIn");
  if (expires_in == object.end() || !expires_in->is_number_unsigned()) {
    return std::nullopt;
  }
  session.expires_in = expires_in->get<std::uint64_t>();

  // Absent and null both leave the field empty, and a refresh then keeps the token it already has;
  // another type, such as a number, rejects the whole answer.
  if (const auto refresh = object.find("refreshToken");
      refresh != object.end() && !refresh->is_null()) {
    if (!refresh->is_string()) {
      return std::nullopt;
    }
    session.refresh_token = refresh->get<std::string>();
  }

  if (const auto user = object.find("user"); user != object.end() && !user->is_null()) {
    session.user = read_user_like<ApiUser>(*user);
    // Empty here can only mean a malformed user, since absent and null were ruled out above;
    // without this check it would pass for "none new".
    if (!session.user) {
      return std::nullopt;
    }
  }
  return session;
}

std::optional<Saved> parse_saved(std::string_view text) {
  const auto parsed = json::parse_strict(text);
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  auto refresh_token = string_member(*parsed, "refreshToken");
  const auto user_member = parsed->find("user");
  // A null user gets past this test but fails in read_user_like, which accepts only objects.
  if (!refresh_token || user_member == parsed->end()) {
    return std::nullopt;
  }
  auto user = read_user_like<User>(*user_member);
  if (!user) {
    return std::nullopt;
  }
  return Saved{std::move(*refresh_token), std::move(*user)};
}

std::string write_saved(const Saved& saved) {
  json::Json out = json::Json::object();
  out["refreshToken"] = saved.refresh_token;
  out["user"] = user_to_json(saved.user);
  return out.dump();
}

}  // namespace tobrin::session
