// The authorised service call that every command uses.
#pragma once

#include <asio/awaitable.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>

#include "core/api/api_error.h"
#include "core/api/service_client.h"
#include "core/api/token_source.h"
#include "core/json/strict_parse.h"

namespace tobrin::api {

using ApiResult = tl::expected<json::Json, ApiError>;

// Sends method + path (beginning with "/") with the session's access token
// and answers the JSON value of a 2xx answer (null for 204, whose body is not
// read), or the failure kind. At most two attempts: after a 401 on the first
// the token is renewed through `tokens` and the request sent once more. With
// `idempotent`, both attempts carry the same fresh "Idempotency-Key" (a
// version-4 UUID made once per call). A transport failure is `offline` at
// once; nothing is retried after it. Holds no lock while on the network.
asio::awaitable<ApiResult> send_api_request(ServiceClient& service, TokenSource& tokens,
                                            HttpMethod method, std::string path,
                                            std::optional<json::Json> body, bool idempotent);

// The service client and the token source that commands call the service
// through. Both must outlive it.
class ApiContext {
 public:
  ApiContext(ServiceClient& service, TokenSource& tokens) : service_(service), tokens_(tokens) {}

  ServiceClient& service() { return service_; }
  TokenSource& tokens() { return tokens_; }

  asio::awaitable<ApiResult> send_api_request(HttpMethod method, std::string path,
                                              std::optional<json::Json> body, bool idempotent) {
    return api::send_api_request(service_, tokens_, method, std::move(path), std::move(body),
                                 idempotent);
  }

 private:
  ServiceClient& service_;
  TokenSource& tokens_;
};

}  // namespace tobrin::api
