// Writing JSON the way the pages' JSON.stringify writes it, so that a value
// read from a page goes on to the service byte for byte as the page sent it.
#pragma once

#include <string>

#include "core/json/strict_parse.h"

namespace tobrin::json {

// Compact JSON with keys in their stored order and every floating-point
// number in JavaScript's spelling ("1e-7", "1e+21", "123456789012345680000",
// "0.000001"); integers as they are. Non-finite numbers become null.
std::string dump_as_page(const Json& value);

// One number as JavaScript's Number.prototype.toString spells it.
std::string javascript_number(double value);

}  // namespace tobrin::json
