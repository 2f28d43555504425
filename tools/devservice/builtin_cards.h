// A small table of cards for machines without WordNet, and for the
// languages WordNet does not cover (Russian, Persian, Japanese).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace tobrin::devservice {

// The card for `word` compared case-insensitively after trimming, or nullopt.
std::optional<nlohmann::ordered_json> builtin_card_for(std::string_view word);

}  // namespace tobrin::devservice
