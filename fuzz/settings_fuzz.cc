// Arbitrary bytes through the settings reader: it must never crash, and what
// it accepts must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/settings_json.h"
#include "core/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tobrin::text::is_valid_utf8(text)) {
    return 0;
  }
  const auto parsed = tobrin::settings::parse_settings(text);
  if (!parsed) {
    return 0;
  }
  const auto again =
      tobrin::settings::parse_settings(tobrin::settings::serialize_settings(*parsed));
  if (!again || *again != *parsed) {
    std::abort();
  }
  return 0;
}
