// JSON reading that refuses what the permissive default accepts: a key that
// occurs twice in one object, a byte order mark before the value, and
// anything but white space after it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace tobrin::json {

using Json = nlohmann::ordered_json;

// The parsed document, or nullopt when it is not one valid JSON value with
// unique keys in every object. Numbers keep their kind: a fraction, an
// exponent or a value outside the 64-bit ranges reads as a float.
std::optional<Json> parse_strict(std::string_view text);

}  // namespace tobrin::json
