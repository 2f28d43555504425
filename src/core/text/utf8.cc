/*
 * Decodes UTF-8 one scalar at a time and builds counting and cutting on that decoder, so both
 * measure malformed bytes the same way.
 */
#include "core/text/utf8.h"

#include <utf8.h>

#include <cstdint>
#include <iterator>

namespace tobrin::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

}  // namespace

// `offset` must be below `bytes.size()`, because the lead byte is read without a check.
Decoded decode_utf8_at(std::string_view bytes, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(bytes[offset]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  // utfcpp's public decoders throw on malformed input; this is the one
  // sequence check they all share, and it reports instead of throwing.
  const char* const start = bytes.data() + offset;
  const char* next = start;
  std::uint32_t scalar = 0;
  if (utf8::internal::validate_next(next, bytes.data() + bytes.size(), scalar) !=
      utf8::internal::UTF8_OK) {
    // Skipping one byte, not the whole broken sequence, keeps what follows readable: E2 82 41
    // gives U+FFFD, U+FFFD, then A.
    return {replacement, 1};
  }
  return {static_cast<char32_t>(scalar), static_cast<std::size_t>(next - start)};
}

bool is_valid_utf8(std::string_view bytes) {
  return utf8::is_valid(bytes.begin(), bytes.end());
}

void append_utf8(std::string& out, char32_t scalar) {
  // Nothing is validated here, so the caller must pass a real scalar value, not a surrogate.
  utf8::unchecked::append(scalar, std::back_inserter(out));
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length) {
    ++count;
  }
  return count;
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  // Steps over whole sequences, so the cut cannot fall inside a well-formed character.
  for (std::size_t taken = 0; taken < limit && i < text.size(); ++taken) {
    i += decode_utf8_at(text, i).length;
  }
  return std::string(text.substr(0, i));
}

}  // namespace tobrin::text
