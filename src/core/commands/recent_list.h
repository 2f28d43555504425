// The list of words added from this computer: newest first, at most five,
// shared by every user of the computer.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"

namespace tobrin::commands {

inline constexpr std::size_t recent_limit = 5;

// `entry` first, then the old entries in order without those with the same
// id or with the same user, notebook and headword; cut to five.
std::vector<settings::RecentWord> with_recent_word(std::span<const settings::RecentWord> list,
                                                   const settings::RecentWord& entry);

// The entries of one user, in list order.
std::vector<settings::RecentWord> recent_words_of(std::span<const settings::RecentWord> list,
                                                  std::string_view user_id);

}  // namespace tobrin::commands
