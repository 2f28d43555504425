/*
 * Cuts the text around a selection and returns it as UTF-8. The range arrives in UTF-16 units
 * while the window is measured in scalar values, so selection_context clamps the range, counts the
 * scalars before and inside it, and uses the counts as indexes into the decoded value. Counting
 * and decoding share for_each_scalar, so both treat surrogates alike.
 */
#include "core/capture/selection_context.h"

#include <algorithm>

#include "core/text/utf8.h"

namespace tobrin::capture {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Calls `emit` once per scalar value of `units`.
template <typename Emit>
void for_each_scalar(std::u16string_view units, Emit emit) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      const char32_t high = u - 0xD800U;
      const char32_t low = units[i + 1] - 0xDC00U;
      // Units D83D DE00 give high 0x3D and low 0x200, so 0x10000 + 0xF400 + 0x200 = 0x1F600.
      emit(0x10000U + (high << 10U) + low);
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      emit(replacement);
    } else {
      emit(u);
    }
  }
}

std::size_t count_scalars(std::u16string_view units) {
  std::size_t count = 0;
  for_each_scalar(units, [&count](char32_t) { ++count; });
  return count;
}

}  // namespace

std::u32string decode_utf16_leniently(std::u16string_view units) {
  std::u32string scalars;
  scalars.reserve(units.size());
  for_each_scalar(units, [&scalars](char32_t c) { scalars.push_back(c); });
  return scalars;
}

std::string selection_context(std::u16string_view value, std::int64_t location,
                              std::int64_t length) {
  const auto total = static_cast<std::int64_t>(value.size());
  const std::int64_t start = std::clamp<std::int64_t>(location, 0, total);
  // Measured against what is left after start, so no sum of location and length can overflow: 10
  // units with location 8 and length 5 leave len 2.
  const std::int64_t len = std::clamp<std::int64_t>(length, 0, total - start);
  const std::size_t before = count_scalars(value.substr(0, static_cast<std::size_t>(start)));
  const std::size_t inside =
      count_scalars(value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len)));

  const std::u32string scalars = decode_utf16_leniently(value);
  const std::size_t n = scalars.size();
  // A range edge inside a surrogate pair counts each half as one scalar, so the counts can add up
  // to more than n; the min calls keep the indexes in bounds.
  const std::size_t s = std::min(before, n);
  const std::size_t e = std::min(s + inside, n);
  // The test keeps the unsigned subtraction from wrapping: s = 700 starts at 100, s = 200 at 0.
  const std::size_t from = s >= context_window ? s - context_window : 0;
  const std::size_t to = std::min(e + context_window, n);

  std::string context;
  for (std::size_t i = from; i < to; ++i) {
    text::append_utf8(context, scalars[i]);
  }
  return context;
}

}  // namespace tobrin::capture
