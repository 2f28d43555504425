/*
 * Hashes in one call to OpenSSL; a failure or a length other than 32 throws instead of returning a
 * partial digest.
 */
#include "core/crypto/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tobrin::crypto {

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

}  // namespace tobrin::crypto
