// Where send_api_request gets its access tokens from (the session). Both
// operations may wait on the session lock and on a token refresh.
#pragma once

#include <asio/awaitable.hpp>
#include <tl/expected.hpp>

#include <string>

#include "core/api/api_error.h"

namespace tobrin::api {

using TokenResult = tl::expected<std::string, ApiError>;

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // A token valid for more than a moment, or why there is none.
  virtual asio::awaitable<TokenResult> access_token() = 0;
  // A token to retry with after the service refused `refused`.
  virtual asio::awaitable<TokenResult> renew_refused_token(std::string refused) = 0;
};

}  // namespace tobrin::api
