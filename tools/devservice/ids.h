// Identifiers and secrets that the service hands out.
#pragma once

#include <string>
#include <string_view>

namespace tobrin::devservice {

// A record identifier: 26 characters of Crockford base32 (a subset of 0-9
// and A-Z), the first 10 from the time in milliseconds so that identifiers
// sort by creation, the other 16 random.
std::string new_record_id();

// The same form derived from `text`, for identifiers that must stay the same
// across restarts (the user's, from the e-mail address).
std::string record_id_from_text(std::string_view text);

// 32 random bytes in base64url: codes, access and refresh tokens.
std::string new_secret();

// What the service keeps of a secret: base64url of its SHA-256, so that
// neither the memory nor the data file holds a usable token.
std::string secret_digest(std::string_view secret);

bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace tobrin::devservice
