// The text around a selection, cut from the focused element's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tobrin::capture {

// Scalar values kept on each side of the selection.
inline constexpr std::size_t context_window = 600;

// Scalar values of `units`, an unpaired surrogate decoding as one U+FFFD.
std::u32string decode_utf16_leniently(std::u16string_view units);

// The value from `context_window` scalar values before the selection to as
// many after it. The range is in UTF-16 units and may be stale: it is
// clamped to the value.
std::string selection_context(std::u16string_view value, std::int64_t location,
                              std::int64_t length);

}  // namespace tobrin::capture
