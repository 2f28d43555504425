// Cleaning of every text captured from another application.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::text {

inline constexpr std::size_t captured_text_limit = 1000;

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t scalar);

// `text` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Trimmed and cut to 1000 scalar values; absent when nothing is left.
std::optional<std::string> normalize_captured_text(std::string_view text);

}  // namespace tobrin::text
