/*
 * Trims white space from both ends of captured text and then caps its length, so leading blanks do
 * not use up the limit.
 */
#include "core/text/captured_text.h"

#include "core/text/utf8.h"

namespace tobrin::text {

bool is_white_space(char32_t scalar) {
  const char32_t c = scalar;
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_utf8_at(text, begin);
    // A malformed byte decodes as U+FFFD, which is not white space, so it ends the trim and stays
    // in the text.
    if (!is_white_space(d.scalar)) {
      break;
    }
    begin += d.length;
  }
  // Scan forward, remembering where the last non-space character ended, so
  // multi-byte sequences never need decoding backwards.
  std::size_t end = begin;
  // For " a b ", begin is 1; end moves to 2 after the a, stays there over the space, and reaches 4
  // after the b.
  for (std::size_t i = begin; i < text.size();) {
    const Decoded d = decode_utf8_at(text, i);
    i += d.length;
    if (!is_white_space(d.scalar)) {
      end = i;
    }
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> normalize_captured_text(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return truncate_chars(trimmed, captured_text_limit);
}

}  // namespace tobrin::text
