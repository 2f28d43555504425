// The body of the code-for-tokens exchange (POST /auth/desktop/token).
#pragma once

#include <string_view>

#include "core/json/strict_parse.h"

namespace tobrin::auth {

// The name of the system the program runs on, as the service records the
// device: "Linux" here.
std::string_view device_name();

struct TokenRequestFields {
  std::string_view code;
  std::string_view verifier;
  std::string_view redirect_uri;  // exactly as sent to the browser
  std::string_view app_version;
  std::string_view device_id;
  std::string_view device_name;
};

// {"code", "codeVerifier", "device": {"appVersion", "deviceId",
// "deviceName", "platform": "desktop"}, "redirectUri"}: the members of every
// object in ascending key order.
json::Json token_request_body(const TokenRequestFields& fields);

}  // namespace tobrin::auth
