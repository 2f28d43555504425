/*
 * Converts between plain text and form-encoded queries. Encoding works byte by byte, so a
 * multi-byte character becomes several escapes. Parsing runs the other way: it cuts the query into
 * pieces first, decodes each name and value separately, and repairs invalid UTF-8 last.
 */
#include "core/auth/form_encoding.h"

#include <optional>

#include "core/text/utf8.h"

namespace tobrin::auth {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (text::is_valid_utf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto decoded = text::decode_utf8_at(bytes, at);
    text::append_utf8(out, decoded.scalar);
    at += decoded.length;
  }
  return out;
}

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '+') {
      bytes.push_back(' ');
      continue;
    }
    // Both digits must lie inside the text: "%41" at the end passes, since 0 + 2 < 3, while "%4"
    // is copied as it stands.
    if (c == '%' && at + 2 < text.size()) {
      const auto high = hex_value(text[at + 1]);
      const auto low = hex_value(text[at + 2]);
      if (high && low) {
        // The first digit fills the upper four bits: "%C3" gives 12 << 4 | 3, the byte 0xC3.
        bytes.push_back(static_cast<char>((*high << 4) | *low));
        at += 2;
        continue;
      }
    }
    bytes.push_back(c);
  }
  // Checked only once all bytes are decoded, because one character may span escapes: "%C3%A9" is
  // valid as a pair, but neither byte is alone.
  return to_valid_utf8(bytes);
}

}  // namespace

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // Plain char may be signed; without the cast a byte such as 0xC3 could shift to a negative
      // index into hex.
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

std::vector<FormPair> parse_form_pairs(std::string_view query) {
  std::vector<FormPair> pairs;
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) {
      continue;
    }
    // Splitting comes before decoding, so an escaped "%3D" or "%26" stays data. "a=b=c" gives "a"
    // and "b=c"; a bare "a" gets an empty value.
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(form_decode(piece), std::string());
    } else {
      pairs.emplace_back(form_decode(piece.substr(0, equals)),
                         form_decode(piece.substr(equals + 1)));
    }
  }
  return pairs;
}

}  // namespace tobrin::auth
