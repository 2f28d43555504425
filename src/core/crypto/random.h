// Bytes from the system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tobrin::crypto {

// Throws std::runtime_error when the random source fails, which no caller
// can recover from with a weaker source.
std::vector<std::uint8_t> random_bytes(std::size_t count);

}  // namespace tobrin::crypto
