#include "platform/linux/rules/press_time.h"

namespace tobrin::platform {

std::optional<std::uint32_t> card_user_time(std::optional<std::uint32_t> pressed,
                                            std::uint32_t now) {
  if (!pressed) {
    return std::nullopt;
  }
  // Unsigned arithmetic also handles the server clock wrapping.
  if (now != 0 && now - *pressed > press_time_validity_ms) {
    return std::nullopt;
  }
  return pressed;
}

}  // namespace tobrin::platform
