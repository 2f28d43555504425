#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tobrin::crypto {

// RFC 4648 URL-safe alphabet (A-Z a-z 0-9 - _), no padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);

}  // namespace tobrin::crypto
