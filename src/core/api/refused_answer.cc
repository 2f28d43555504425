/*
 * Sorts a refused service answer into a failure kind, from the code in its JSON body and its HTTP
 * status together.
 */
#include "core/api/refused_answer.h"

#include "core/json/bounded_parse.h"

namespace tobrin::api {

std::optional<std::string> error_code_of(std::string_view body) {
  const auto parsed = json::parse_bounded(body);
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  const auto code = parsed->find("code");
  if (code == parsed->end() || !code->is_string()) {
    return std::nullopt;
  }
  return code->get<std::string>();
}

ApiError refused_kind(long status, const std::optional<std::string>& code) {
  const auto code_is = [&code](std::string_view name) { return code && *code == name; };
  // The order decides when status and code disagree: a 401 with "email_unverified" gives
  // ai_unavailable, not signed_out, and a 404 with "duplicate_headword" gives duplicate.
  if (status == 409 || code_is("duplicate_headword")) {
    return ApiError::duplicate;
  }
  if (status == 429 || status == 503 || code_is("ai_disabled") || code_is("ai_quota_exceeded") ||
      code_is("email_unverified")) {
    return ApiError::ai_unavailable;
  }
  if (status == 404) {
    return code_is("notebook_not_found") ? ApiError::no_notebook : ApiError::error;
  }
  if (status == 401) {
    return ApiError::signed_out;
  }
  return ApiError::error;
}

}  // namespace tobrin::api
