// HTML-form encoding (application/x-www-form-urlencoded), both ways.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrin::auth {

// Letters, digits, "*", "-", ".", "_" unchanged; space as "+"; every other
// byte as "%" and two upper-case hexadecimal digits.
std::string form_encode(std::string_view text);

using FormPair = std::pair<std::string, std::string>;

// The pairs of a query in their order: split at "&" (empty pieces skipped),
// name and value split at the first "=", "+" read as space, "%XX" escapes
// decoded (a malformed escape stays as it is). Decoded bytes that are not
// UTF-8 become U+FFFD, so every name and value is valid UTF-8.
std::vector<FormPair> parse_form_pairs(std::string_view query);

}  // namespace tobrin::auth
