#include "core/text/utf8.h"

namespace tobrin::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

unsigned char byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

bool is_continuation(unsigned char b) {
  return (b & 0xC0U) == 0x80U;
}

}  // namespace

Decoded decode_utf8_at(std::string_view bytes, std::size_t offset) {
  const unsigned char lead = byte_at(bytes, offset);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    scalar = lead & 0x1FU;
    minimum = 0x80;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    scalar = lead & 0x0FU;
    minimum = 0x800;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    scalar = lead & 0x07U;
    minimum = 0x10000;
  } else {
    return {replacement, 1};
  }
  if (offset + length > bytes.size()) {
    return {replacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte_at(bytes, offset + i);
    if (!is_continuation(b)) {
      return {replacement, 1};
    }
    scalar = (scalar << 6U) | (b & 0x3FU);
  }
  const bool surrogate = scalar >= 0xD800 && scalar <= 0xDFFF;
  if (scalar < minimum || scalar > 0x10FFFF || surrogate) {
    return {replacement, 1};
  }
  return {scalar, length};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Decoded d = decode_utf8_at(bytes, i);
    // A genuine U+FFFD is three bytes; a one-byte replacement marks an error.
    if (d.scalar == replacement && d.length == 1) {
      return false;
    }
    i += d.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t scalar) {
  auto push = [&out](char32_t v) { out.push_back(static_cast<char>(v)); };
  if (scalar < 0x80) {
    push(scalar);
  } else if (scalar < 0x800) {
    push(0xC0U | (scalar >> 6U));
    push(0x80U | (scalar & 0x3FU));
  } else if (scalar < 0x10000) {
    push(0xE0U | (scalar >> 12U));
    push(0x80U | ((scalar >> 6U) & 0x3FU));
    push(0x80U | (scalar & 0x3FU));
  } else {
    push(0xF0U | (scalar >> 18U));
    push(0x80U | ((scalar >> 12U) & 0x3FU));
    push(0x80U | ((scalar >> 6U) & 0x3FU));
    push(0x80U | (scalar & 0x3FU));
  }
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
