// Reading JSON that comes from outside (the service's answers) with a bound
// on its nesting: the parser and the code that walks the value afterwards
// (writing it for a page, freeing it) go as deep as the document does.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace tobrin::json {

// Deeper than any answer of the service (cards nest five levels).
inline constexpr std::size_t max_nesting = 64;

// Whether no array or object in `text` lies more than `limit` levels deep.
// Brackets inside strings do not count; `text` need not be valid JSON.
bool nesting_within(std::string_view text, std::size_t limit = max_nesting);

// One JSON value (repeated keys allowed, the last one kept), or nullopt when
// `text` is not JSON or nests deeper than max_nesting.
std::optional<nlohmann::ordered_json> parse_bounded(std::string_view text);

}  // namespace tobrin::json
