// The session as the program keeps it in the secret store: the refresh token
// and the user. Reading and writing its JSON is the session's job
// (core/session/records.h).
#pragma once

#include <string>

namespace tobrin::session {

// The user as the program keeps and shows it.
struct User {
  std::string id;
  std::string email;
  std::string display_name;

  friend bool operator==(const User&, const User&) = default;
};

// The stored session.
struct Saved {
  std::string refresh_token;
  User user;

  friend bool operator==(const Saved&, const Saved&) = default;
};

}  // namespace tobrin::session
