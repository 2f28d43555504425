// Arbitrary bytes through the readers of the service's token answer and of
// the stored session: no crash, and a stored session read back from its own
// writing is the same session.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/session/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tobrin::session::parse_auth_session(text);
  const auto saved = tobrin::session::parse_saved(text);
  if (saved) {
    const auto again = tobrin::session::parse_saved(tobrin::session::write_saved(*saved));
    if (!again || *again != *saved) {
      std::abort();
    }
  }
  return 0;
}
