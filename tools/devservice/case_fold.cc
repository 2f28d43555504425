/*
 * Reduces headwords to comparison keys, so that spellings differing only in case or outer white
 * space become equal strings. headword_key trims, then decodes one scalar at a time, passes it to
 * fold_scalar and encodes the result again. fold_scalar picks a block by range, and the per-script
 * helpers apply offsets or pair rules there.
 */
#include "case_fold.h"

#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace tobrin::devservice {
namespace {

bool in(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

bool is_even(char32_t c) {
  return c % 2 == 0;
}

// Blocks where capital and small letters alternate, capital first.
char32_t fold_paired(char32_t c, bool capital_is_even) {
  // In 0x100 to 0x12F capitals are even, so 0x100 gives 0x101 and 0x101 stays; from 0x139 they are
  // odd.
  return is_even(c) == capital_is_even ? c + 1 : c;
}

char32_t fold_latin(char32_t c) {
  // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
  if (in(c, U'A', U'Z') || (in(c, 0xC0, 0xDE) && c != 0xD7)) {
    return c + 32;
  }
  if (in(c, 0x100, 0x12F) || in(c, 0x132, 0x137) || in(c, 0x14A, 0x177)) {
    return fold_paired(c, true);
  }
  if (in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) {
    return fold_paired(c, false);
  }
  if (c == 0x178) {
    return 0xFF;
  }
  return c;
}

char32_t fold_greek(char32_t c) {
  // 0x3A2 is unassigned, a gap in the capitals opposite final sigma.
  if (in(c, 0x391, 0x3A9) && c != 0x3A2) {
    return c + 32;
  }
  switch (c) {
    case 0x386:
      return 0x3AC;
    case 0x388:
    case 0x389:
    case 0x38A:
      return c + 37;
    case 0x38C:
      return 0x3CC;
    case 0x38E:
    case 0x38F:
      return c + 63;
    case 0x3C2:  // final sigma compares as sigma
      return 0x3C3;
    default:
      return c;
  }
}

char32_t fold_cyrillic(char32_t c) {
  if (in(c, 0x410, 0x42F)) {
    return c + 32;
  }
  if (in(c, 0x400, 0x40F)) {
    return c + 80;
  }
  if (in(c, 0x460, 0x481) || in(c, 0x48A, 0x4BF) || in(c, 0x4D0, 0x52F)) {
    return fold_paired(c, true);
  }
  if (in(c, 0x4C1, 0x4CE)) {
    return fold_paired(c, false);
  }
  // 0x4C0 has its small letter at the far end of the pairs, so neither pair rule fits.
  if (c == 0x4C0) {
    return 0x4CF;
  }
  return c;
}

}  // namespace

char32_t fold_scalar(char32_t scalar) {
  if (scalar < 0x250) {
    return fold_latin(scalar);
  }
  if (in(scalar, 0x370, 0x3FF)) {
    return fold_greek(scalar);
  }
  if (in(scalar, 0x400, 0x52F)) {
    return fold_cyrillic(scalar);
  }
  if (in(scalar, 0x531, 0x556)) {
    return scalar + 48;
  }
  if (in(scalar, 0xFF21, 0xFF3A)) {
    return scalar + 32;
  }
  return scalar;
}

std::string headword_key(std::string_view headword) {
  const std::string_view trimmed = text::trim_white_space(headword);
  std::string key;
  key.reserve(trimmed.size());
  for (std::size_t offset = 0; offset < trimmed.size();) {
    const auto decoded = text::decode_utf8_at(trimmed, offset);
    text::append_utf8(key, fold_scalar(decoded.scalar));
    // Only decoded.length moves the loop on, so it must never be zero.
    offset += decoded.length;
  }
  return key;
}

}  // namespace tobrin::devservice
