/*
 * Turns capture enum values into fixed words, returned as views of string literals that stay valid
 * for the whole run.
 */
#include "core/model/capture.h"

namespace tobrin::capture {

std::string_view capture_via_text(CaptureVia via) {
  switch (via) {
    case CaptureVia::accessibility:
      return "accessibility";
    case CaptureVia::clipboard:
      return "clipboard";
    case CaptureVia::service:
      return "service";
    case CaptureVia::typed:
      return "typed";
    // Shares the final return with any value outside the enumerators.
    case CaptureVia::none:
      break;
  }
  return "none";
}

std::string_view permission_text(Permission permission) {
  switch (permission) {
    case Permission::granted:
      return "granted";
    case Permission::missing:
      return "missing";
    case Permission::not_needed:
      // An out-of-range value likewise reads as "not_needed", never "missing".
      break;
  }
  return "not_needed";
}

}  // namespace tobrin::capture
