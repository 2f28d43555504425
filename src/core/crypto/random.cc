/*
 * Fills a buffer from OpenSSL's generator or throws.
 */
#include "core/crypto/random.h"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace tobrin::crypto {

std::vector<std::uint8_t> random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // RAND_bytes takes an int, so a larger count is refused before the cast could change it.
  if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the system's random source failed");
  }
  return bytes;
}

}  // namespace tobrin::crypto
