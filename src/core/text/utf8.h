// UTF-8 decoding and counting by Unicode scalar values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::text {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, at
// most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// One decoded scalar value and the number of bytes it took. Malformed input
// decodes as U+FFFD taking one byte, so every caller always advances.
struct Decoded {
  char32_t scalar;
  std::size_t length;
};
Decoded decode_utf8_at(std::string_view bytes, std::size_t offset);

void append_utf8(std::string& out, char32_t scalar);

// Number of Unicode scalar values in `text`.
std::size_t count_chars(std::string_view text);

// The first `limit` Unicode scalar values of `text`; a text of `limit` or
// fewer is returned whole.
std::string truncate_chars(std::string_view text, std::size_t limit);

}  // namespace tobrin::text
