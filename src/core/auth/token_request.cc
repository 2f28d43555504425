/*
 * Names the platform and assembles the token exchange's JSON body, copying each field, so the
 * views in TokenRequestFields need to stay valid only during the call.
 */
#include "core/auth/token_request.h"

namespace tobrin::auth {

// Chosen at compile time; the view points to a string literal and never dangles.
std::string_view device_name() {
#if defined(__APPLE__)
  return "macOS";
#elif defined(_WIN32)
  return "Windows";
#else
  return "Linux";
#endif
}

json::Json token_request_body(const TokenRequestFields& fields) {
  // ordered_json keeps insertion order: insert in ascending key order.
  json::Json device = json::Json::object();
  device["appVersion"] = fields.app_version;
  device["deviceId"] = fields.device_id;
  device["deviceName"] = fields.device_name;
  device["platform"] = "desktop";

  json::Json body = json::Json::object();
  body["code"] = fields.code;
  body["codeVerifier"] = fields.verifier;
  body["device"] = std::move(device);
  body["redirectUri"] = fields.redirect_uri;
  return body;
}

}  // namespace tobrin::auth
