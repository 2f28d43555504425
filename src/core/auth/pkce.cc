/*
 * Draws two independent random tokens for a connect, the verifier and the state, and derives the
 * challenge from the verifier.
 */
#include "core/auth/pkce.h"

#include "core/crypto/base64url.h"
#include "core/crypto/random.h"
#include "core/crypto/sha256.h"

namespace tobrin::auth {
namespace {

// RFC 7636 asks for a verifier of at least 43 characters: 32 bytes encode to exactly 43, 31 would
// give 42.
constexpr std::size_t secret_bytes = 32;

std::string random_token() {
  return crypto::base64url_encode(crypto::random_bytes(secret_bytes));
}

}  // namespace

std::string s256_challenge(std::string_view verifier) {
  return crypto::base64url_encode(crypto::sha256(verifier));
}

PkceValues make_pkce_values() {
  PkceValues values;
  values.verifier = random_token();
  values.challenge = s256_challenge(values.verifier);
  values.state = random_token();
  return values;
}

}  // namespace tobrin::auth
