/*
 * Makes record identifiers and secrets, and digests and compares secrets. Both kinds of record
 * identifier go through id_from_bytes, which joins a 50-bit number and 80 further bits into 26
 * digits; they differ only in whether clock and random bytes or a SHA-256 digest supply the input.
 */
#include "ids.h"

#include <chrono>
#include <cstdint>

#include "core/crypto/base64url.h"
#include "core/crypto/random.h"
#include "core/crypto/sha256.h"

namespace tobrin::devservice {
namespace {

constexpr std::string_view crockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Appends `count` base32 digits taken from the top of `bits` bits of `value`.
void append_base32(std::string& out, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    // The highest digit comes first: value 33 with count 2 gives "11", since 33 is 1 * 32 + 1.
    out.push_back(crockford[(value >> (5 * i)) & 31U]);
  }
}

// `bytes` must point to at least 10 bytes.
std::string id_from_bytes(std::uint64_t millis, const std::uint8_t* bytes) {
  std::string id;
  id.reserve(26);
  // Ten digits of 5 bits hold 50 bits. The fixed width and the ascending alphabet make text order
  // follow numeric order.
  append_base32(id, millis & ((std::uint64_t{1} << 50) - 1), 10);
  // 80 bits: two groups of 40 bits, 8 digits each.
  for (int group = 0; group < 2; ++group) {
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
      value = (value << 8) | bytes[group * 5 + i];
    }
    append_base32(id, value, 8);
  }
  return id;
}

}  // namespace

std::string new_record_id() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const auto random = crypto::random_bytes(10);
  return id_from_bytes(millis, random.data());
}

std::string record_id_from_text(std::string_view text) {
  const auto digest = crypto::sha256(text);
  std::uint64_t first = 0;
  // Six bytes are 48 bits, so the mask cuts nothing and the first digit is at most 7. Digest bytes
  // 6 to 15 fill the rest.
  for (int i = 0; i < 6; ++i) {
    first = (first << 8) | digest[static_cast<std::size_t>(i)];
  }
  return id_from_bytes(first, digest.data() + 6);
}

std::string new_secret() {
  return crypto::base64url_encode(crypto::random_bytes(32));
}

std::string secret_digest(std::string_view secret) {
  const auto digest = crypto::sha256(secret);
  return crypto::base64url_encode(digest);
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // Only the length can end the comparison early; after that every byte is visited, wherever the
  // first difference lies.
  if (a.size() != b.size()) {
    return false;
  }
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace tobrin::devservice
