/*
 * Maps each failure kind to its fixed text through a switch without a default; a value outside the
 * enumerators drops out to "error".
 */
#include "core/api/api_error.h"

namespace tobrin::api {

std::string_view error_kind_text(ApiError kind) {
  switch (kind) {
    case ApiError::signed_out:
      return "signed_out";
    case ApiError::offline:
      return "offline";
    case ApiError::ai_unavailable:
      return "ai_unavailable";
    case ApiError::duplicate:
      return "duplicate";
    case ApiError::no_notebook:
      return "no_notebook";
    case ApiError::error:
      return "error";
  }
  return "error";
}

}  // namespace tobrin::api
