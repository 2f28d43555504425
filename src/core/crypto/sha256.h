/*
 * Hashes a whole byte string into 32 raw bytes.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tobrin::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace tobrin::crypto
