/*
 * Encodes three bytes at a time into four characters, then the one or two bytes left over.
 */
#include "core/crypto/base64url.h"

namespace tobrin::crypto {

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact length, 4n/3 rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16U) | (std::uint32_t{bytes[i + 1]} << 8U) | bytes[i + 2];
    out += alphabet[(group >> 18U) & 63U];
    out += alphabet[(group >> 12U) & 63U];
    out += alphabet[(group >> 6U) & 63U];
    out += alphabet[group & 63U];
  }
  const std::size_t rest = bytes.size() - i;
  // Eight bits fill one character and part of a second, with zeros below: the byte 0xFF gives
  // "_w".
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16U;
    out += alphabet[(group >> 18U) & 63U];
    out += alphabet[(group >> 12U) & 63U];
  } else if (rest == 2) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16U) | (std::uint32_t{bytes[i + 1]} << 8U);
    out += alphabet[(group >> 18U) & 63U];
    out += alphabet[(group >> 12U) & 63U];
    out += alphabet[(group >> 6U) & 63U];
  }
  return out;
}

}  // namespace tobrin::crypto
