// Arbitrary text as a message posted by a page: reading it must never crash,
// and a message it accepts must read back the same once written again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/commands/page_message.h"

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tobrin::commands::read_page_message;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = read_page_message(text);
  if (!message) {
    return 0;
  }
  if (!message->args.is_object()) {
    std::abort();
  }
  const nlohmann::ordered_json again = {{"cmd", message->command}, {"args", message->args}};
  const auto reread = read_page_message(again.dump());
  if (!reread || reread->command != message->command || reread->args != message->args) {
    std::abort();
  }
  return 0;
}
