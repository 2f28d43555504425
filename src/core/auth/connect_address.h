// The addresses of one connect: where the browser is sent back to, and the
// web app's connect page that sends it there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tobrin::auth {

// "http://127.0.0.1:" + port + "/callback".
std::string redirect_uri_for(std::uint16_t port);

// app_origin + "/connect-desktop?" with the form-encoded pairs, in order:
// redirect_uri, state, code_challenge, code_challenge_method=S256.
std::string connect_page_address(std::string_view app_origin, std::string_view redirect_uri,
                                 std::string_view state, std::string_view challenge);

}  // namespace tobrin::auth
