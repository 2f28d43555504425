// Which moment the card's opening is credited to. A window manager lets a
// window take the focus from the active application only for a recent user
// action, so the card opens on the time of the shortcut press that asked
// for it, while that press is recent.
#pragma once

#include <cstdint>
#include <optional>

namespace tobrin::platform {

// Server milliseconds after which a key press no longer counts as the
// reason the card opens.
inline constexpr std::uint32_t press_time_validity_ms = 10'000;

// The press time to open the card on: `pressed` while it is at most
// press_time_validity_ms before `now` (server clock, which wraps around),
// else nothing, and the card opens on the server's current time. A `now` of
// 0 is an unknown clock and keeps the press.
std::optional<std::uint32_t> card_user_time(std::optional<std::uint32_t> pressed,
                                            std::uint32_t now);

}  // namespace tobrin::platform
