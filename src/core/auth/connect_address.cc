/*
 * Builds the two URLs of a connect, where the result of redirect_uri_for is meant to travel inside
 * the connect page's query and so is form-encoded there like the other values.
 */
#include "core/auth/connect_address.h"

#include <array>
#include <utility>

#include "core/auth/form_encoding.h"

namespace tobrin::auth {

std::string redirect_uri_for(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

std::string connect_page_address(std::string_view app_origin, std::string_view redirect_uri,
                                 std::string_view state, std::string_view challenge) {
  const std::array<std::pair<std::string_view, std::string_view>, 4> pairs = {{
      {"redirect_uri", redirect_uri},
      {"state", state},
      {"code_challenge", challenge},
      {"code_challenge_method", "S256"},
  }};
  std::string address(app_origin);
  address += "/connect-desktop";
  char separator = '?';
  for (const auto& [name, value] : pairs) {
    address += separator;
    address += form_encode(name);
    address += '=';
    // Encoding keeps a value from breaking the query: ":5000/callback" is written as
    // "%3A5000%2Fcallback", and an "&" as "%26".
    address += form_encode(value);
    separator = '&';
  }
  return address;
}

}  // namespace tobrin::auth
