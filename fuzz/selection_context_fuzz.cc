// An accessibility reading as the desktop hands it over: a UTF-16 value
// (unpaired surrogates included) and a selection range in UTF-16 units that
// may be stale, negative or past the end. The context must be valid UTF-8,
// one piece of the value, at most 600 characters either side of the
// selection, and the captured text at most 1000 characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/capture/selection_context.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace {

std::string utf8_of(const std::u32string& scalars) {
  std::string out;
  for (const char32_t c : scalars) tobrin::text::append_utf8(out, c);
  return out;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tobrin;
  if (size < 8) {
    return 0;
  }
  std::int32_t location = 0;
  std::int32_t length = 0;
  std::memcpy(&location, data, 4);
  std::memcpy(&length, data + 4, 4);
  std::u16string value((size - 8) / 2, u'\0');
  std::memcpy(value.data(), data + 8, value.size() * 2);

  const std::string context = capture::selection_context(value, location, length);
  if (!text::is_valid_utf8(context)) {
    std::abort();
  }
  const std::u32string scalars = capture::decode_utf16_leniently(value);
  const std::string whole = utf8_of(scalars);
  if (whole.find(context) == std::string::npos) {
    std::abort();
  }
  // The selection's own characters, clamped as the reading clamps them.
  const auto total = static_cast<std::int64_t>(value.size());
  const std::int64_t start = location < 0 ? 0 : (location > total ? total : location);
  const std::int64_t span = length < 0 ? 0 : (length > total - start ? total - start : length);
  const std::u32string selected = capture::decode_utf16_leniently(std::u16string_view(value).substr(
      static_cast<std::size_t>(start), static_cast<std::size_t>(span)));
  std::size_t context_scalars = 0;
  for (const unsigned char c : context) context_scalars += (c & 0xC0U) != 0x80U ? 1 : 0;
  if (context_scalars > selected.size() + 2 * capture::context_window) {
    std::abort();
  }
  if (scalars.size() <= capture::context_window && context != whole) {
    std::abort();
  }
  if (const auto captured = text::normalize_captured_text(utf8_of(selected))) {
    std::size_t captured_scalars = 0;
    for (const unsigned char c : *captured) captured_scalars += (c & 0xC0U) != 0x80U ? 1 : 0;
    if (captured->empty() || captured_scalars > text::captured_text_limit ||
        !text::is_valid_utf8(*captured)) {
      std::abort();
    }
  }
  return 0;
}
