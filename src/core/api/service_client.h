// The service's base address and the one way of building and sending a
// request to it. The token exchanges (/auth/refresh, /auth/desktop/token,
// /auth/logout) use new_service_request and send() directly and read the
// answer themselves; every other call goes through send_api_request.
#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/api/http_types.h"
#include "core/api/net_client.h"
#include "core/json/strict_parse.h"

namespace tobrin::api {

// API_ORIGIN + "/api/v1".
std::string api_base_for(std::string_view api_origin);

// Builds one request without sending it: URL = api_base + path (plain
// concatenation, nothing escaped), Authorization "Bearer <token>" when a
// token is given, the body written compactly with Content-Type
// "application/json" when one is given. The client adds User-Agent and Accept.
HttpRequest new_service_request(std::string_view api_base, HttpMethod method, std::string_view path,
                                std::optional<std::string_view> token,
                                const std::optional<json::Json>& body);

class ServiceClient {
 public:
  // The client must outlive this object.
  ServiceClient(NetClient& net_client, std::string api_base)
      : net_client_(net_client), api_base_(std::move(api_base)) {}

  const std::string& api_base() const { return api_base_; }
  NetClient& net_client() { return net_client_; }

  HttpRequest new_service_request(HttpMethod method, std::string_view path,
                                  std::optional<std::string_view> token,
                                  const std::optional<json::Json>& body) const {
    return api::new_service_request(api_base_, method, path, token, body);
  }

  // Sends a built request: the answer (any status), or the transport failure
  // that the caller reads as offline.
  asio::awaitable<HttpResult> send(HttpRequest request) {
    return net_client_.send(std::move(request));
  }

 private:
  NetClient& net_client_;
  std::string api_base_;
};

}  // namespace tobrin::api
