// The secrets of one connect: the PKCE verifier with its S256 challenge, and
// the state that ties the browser's answer to this connect. Never logged.
#pragma once

#include <string>
#include <string_view>

namespace tobrin::auth {

struct PkceValues {
  std::string verifier;   // 32 random bytes, base64url: 43 characters
  std::string challenge;  // base64url(SHA-256(verifier)): 43 characters
  std::string state;      // another 32 random bytes, base64url: 43 characters
};

// From the system's cryptographic random source; throws std::runtime_error
// when that source fails.
PkceValues make_pkce_values();

// base64url (no padding) of the SHA-256 of the verifier's characters.
std::string s256_challenge(std::string_view verifier);

}  // namespace tobrin::auth
