/*
 * Carries one authorised service call from token to result. send_api_request gets a token, builds
 * and sends the request, and passes a 2xx answer to read_success; other answers go through
 * error_code_of and refused_kind. Only a 401 on the first attempt leads round the loop again, with
 * a renewed token.
 */
#include "core/api/send_api_request.h"

#include "core/api/refused_answer.h"
#include "core/crypto/uuid.h"
#include "core/json/bounded_parse.h"
#include "core/util/log.h"

namespace tobrin::api {
namespace {

constexpr int max_attempts = 2;

ApiResult read_success(const HttpResponse& response) {
  // Tested before the body, since an empty body would not parse as JSON.
  if (response.status == 204) {
    return json::Json(nullptr);
  }
  if (!response.body_complete) {
    util::log_failure(util::LogArea::service, "an answer arrived incomplete");
    return tl::unexpected(ApiError::error);
  }
  auto value = json::parse_bounded(response.body);
  if (!value) {
    util::log_failure(util::LogArea::service, "an answer that is not JSON");
    return tl::unexpected(ApiError::error);
  }
  return std::move(*value);
}

// Only the kind and the status: paths and bodies can hold the user's words.
void log_refused(long status, ApiError kind, const std::optional<std::string>& code) {
  if (kind == ApiError::duplicate) {
    return;  // an answer the card shows, not a failure
  }
  util::log_failure(util::LogArea::service, "answered " + std::to_string(status) + " (" +
                                                std::string(error_kind_text(kind)) + ")");
  util::log_debug(util::LogArea::service,
                  [&] { return "the service's code: " + code.value_or("none"); });
}

}  // namespace

asio::awaitable<ApiResult> send_api_request(ServiceClient& service, TokenSource& tokens,
                                            HttpMethod method, std::string path,
                                            std::optional<json::Json> body, bool idempotent) {
  auto token = co_await tokens.access_token();
  if (!token) {
    co_return tl::unexpected(token.error());
  }
  // Made outside the loop, so that the service can recognise a repeat as the same request.
  std::optional<std::string> idempotency_key;
  if (idempotent) {
    idempotency_key = crypto::new_uuid_v4();
  }

  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    // Path and body are passed without a move because a second attempt builds its request from
    // them again.
    HttpRequest request = service.new_service_request(method, path, *token, body);
    if (idempotency_key) {
      request.headers.emplace_back("Idempotency-Key", *idempotency_key);
    }
    const auto answer = co_await service.send(std::move(request));
    if (!answer) {
      util::log_failure(util::LogArea::service, "no answer (offline)");
      util::log_debug(util::LogArea::service, [&] { return answer.error().message; });
      co_return tl::unexpected(ApiError::offline);
    }
    const long status = answer->status;
    // A 401 on the second attempt is not renewed again; it falls through to refused_kind, which
    // makes it signed_out unless the body's code matches an earlier rule.
    if (status == 401 && attempt == 1) {
      token = co_await tokens.renew_refused_token(*token);
      if (!token) {
        co_return tl::unexpected(token.error());
      }
      continue;
    }
    if (status >= 200 && status <= 299) {
      co_return read_success(*answer);
    }
    // A body that was cut off is not searched for a code, so the status alone decides: 409 is
    // still duplicate, but 404 becomes error.
    const auto code = answer->body_complete ? error_code_of(answer->body) : std::nullopt;
    const ApiError kind = refused_kind(status, code);
    log_refused(status, kind, code);
    co_return tl::unexpected(kind);
  }
  co_return tl::unexpected(ApiError::error);  // not reached: the second attempt always returns
}

}  // namespace tobrin::api
