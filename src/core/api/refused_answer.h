// How a service answer outside 200-299 maps to a failure kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/api/api_error.h"

namespace tobrin::api {

// The string member "code" of a JSON object body; nullopt for any other body
// (not JSON, not an object, no "code", a "code" that is not a string).
std::optional<std::string> error_code_of(std::string_view body);

// The kind of a refused answer, by the first matching rule: 409 or code
// "duplicate_headword" -> duplicate; 429 or 503, or code "ai_disabled",
// "ai_quota_exceeded" or "email_unverified" -> ai_unavailable; 404 with code
// "notebook_not_found" -> no_notebook; 401 -> signed_out; else error.
ApiError refused_kind(long status, const std::optional<std::string>& code);

}  // namespace tobrin::api
