/*
 * Turns a request body into a JSON object, or into the 400 reply that refuses it. The checks run
 * in order: media type, strict parsing, then that the top value is an object.
 */
#include "request_body.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/json/strict_parse.h"

namespace tobrin::devservice {

bool is_json_media_type(std::string_view content_type) {
  // Parameters are cut off and case is ignored: "Application/JSON; charset=utf-8" matches, while a
  // missing header gives an empty text and fails.
  const std::string_view media = content_type.substr(0, content_type.find(';'));
  std::string lowered;
  for (const char c : media) {
    if (c != ' ' && c != '\t') {
      lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return lowered == "application/json";
}

tl::expected<nlohmann::ordered_json, Reply> read_json_object(const httplib::Request& request) {
  if (!is_json_media_type(request.get_header_value("Content-Type"))) {
    return tl::unexpected(
        error_reply(400, "unsupported_media_type", "The body must be JSON (application/json)."));
  }
  auto parsed = json::parse_strict(request.body);
  if (!parsed) {
    return tl::unexpected(error_reply(
        400, "invalid_json", "The body is not valid JSON (or repeats a key in one object)."));
  }
  // [1,2] parses but stops here, so callers can look up keys without checking the type again.
  if (!parsed->is_object()) {
    return tl::unexpected(error_reply(400, "invalid_json", "The body must be a JSON object."));
  }
  return std::move(*parsed);
}

}  // namespace tobrin::devservice
