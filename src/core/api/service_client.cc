/*
 * Puts a request to the service together from a base address, a path, an optional token and an
 * optional JSON body; nothing is sent here.
 */
#include "core/api/service_client.h"

#include "core/json/page_spelling.h"

namespace tobrin::api {

std::string api_base_for(std::string_view api_origin) {
  return std::string(api_origin) + "/api/v1";
}

HttpRequest new_service_request(std::string_view api_base, HttpMethod method, std::string_view path,
                                std::optional<std::string_view> token,
                                const std::optional<json::Json>& body) {
  HttpRequest request;
  request.method = method;
  request.url = std::string(api_base) + std::string(path);
  // An absent token leaves the header out; a token that is present but empty would still write
  // "Bearer " with nothing after it.
  if (token) {
    request.headers.emplace_back("Authorization", "Bearer " + std::string(*token));
  }
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    // Numbers as the pages spell them: a word record goes on unchanged.
    request.body = json::dump_as_page(*body);
  }
  return request;
}

}  // namespace tobrin::api
