// The failure kinds of a service call. A command that fails because of a
// service call rejects with the kind's text.
#pragma once

#include <array>
#include <string_view>

namespace tobrin::api {

enum class ApiError {
  signed_out,      // no usable session: none stored, refresh refused, or a 401
  offline,         // the request produced no HTTP answer
  ai_unavailable,  // quota, disabled feature, unverified e-mail, overload
  duplicate,       // the word is already in the notebook
  no_notebook,     // the notebook named in the request does not exist
  error,           // anything else
};

// Every kind, for the contract the pages are checked against.
inline constexpr std::array all_api_errors{ApiError::signed_out,     ApiError::offline,
                                           ApiError::ai_unavailable, ApiError::duplicate,
                                           ApiError::no_notebook,    ApiError::error};

// "signed_out", "offline", "ai_unavailable", "duplicate", "no_notebook", "error".
std::string_view error_kind_text(ApiError kind);

}  // namespace tobrin::api
