#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tobrin::crypto {

// The 36-character lower-case hyphenated form of the 16 bytes, with the
// version-4 and RFC 4122 variant bits set.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A fresh random version-4 UUID in that form.
std::string new_uuid_v4();

}  // namespace tobrin::crypto
