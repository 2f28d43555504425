// Bounded reads and writes on the pipes a selection's data travels through.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::platform::wayland {

using Clock = std::chrono::steady_clock;

// What is left of `deadline` as poll's timeout, never negative.
int remaining_ms(Clock::time_point deadline);

// Writes all of `data` to a pipe that may be slow to drain, until `deadline`.
void write_all(int fd, std::string_view data, Clock::time_point deadline);

// Everything up to the writer's end; nullopt when it sends more than
// `max_bytes` or does not finish before `deadline`.
std::optional<std::string> read_all(int fd, Clock::time_point deadline, std::size_t max_bytes);

}  // namespace tobrin::platform::wayland
