#include "core/text/utf8.h"

#include <utf8.h>

#include <iterator>

namespace tobrin::text {
namespace {

constexpr char32_t replacement = 0xFFFD;
// The longest well-formed sequence.
constexpr std::size_t max_sequence = 4;

}  // namespace

Decoded decode_utf8_at(std::string_view bytes, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(bytes[offset]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  // Only the first sequence of the window matters: a later one cut short by
  // the window's end does not make the first invalid.
  const std::string_view window = bytes.substr(offset, max_sequence);
  if (utf8::find_invalid(window.begin(), window.end()) == window.begin()) {
    return {replacement, 1};
  }
  auto next = window.begin();
  const char32_t scalar = utf8::unchecked::next(next);
  return {scalar, static_cast<std::size_t>(next - window.begin())};
}

bool is_valid_utf8(std::string_view bytes) {
  return utf8::is_valid(bytes.begin(), bytes.end());
}

void append_utf8(std::string& out, char32_t scalar) {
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
  for (std::size_t taken = 0; taken < limit && i < text.size(); ++taken) {
    i += decode_utf8_at(text, i).length;
  }
  return std::string(text.substr(0, i));
}

}  // namespace tobrin::text
