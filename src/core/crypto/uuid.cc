/*
 * Draws 16 random bytes, then fixes the version and variant bits while formatting them.
 */
#include "core/crypto/uuid.h"

#include <algorithm>

#include "core/crypto/random.h"

namespace tobrin::crypto {

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // Only the high four bits change: 0xFF becomes 0x4F.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0FU) | 0x40U);
  // Only the top two bits change: 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3FU) | 0x80U);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out += '-';
    }
    out += hex[bytes[i] >> 4U];
    out += hex[bytes[i] & 0x0FU];
  }
  return out;
}

std::string new_uuid_v4() {
  const std::vector<std::uint8_t> random = random_bytes(16);
  std::array<std::uint8_t, 16> bytes{};
  std::copy(random.begin(), random.end(), bytes.begin());
  return format_uuid_v4(bytes);
}

}  // namespace tobrin::crypto
