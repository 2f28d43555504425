// The tobrin://app/ scheme: the pages served from the bytes compiled into the
// program, every response carrying the pages' Content-Security-Policy.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "platform/linux/base/embedded_files.h"

namespace tobrin::platform {

inline constexpr std::string_view app_scheme = "tobrin";
inline constexpr std::string_view app_origin_prefix = "tobrin://app/";

// One policy for every page: only their own files (and inline data images);
// the native side is reached through the message handler, never the network.
inline constexpr std::string_view page_content_security_policy =
    "base-uri 'none'; connect-src 'self'; default-src 'self'; font-src 'self'; "
    "form-action 'none'; frame-ancestors 'none'; img-src 'self' data:; object-src 'none'; "
    "script-src 'self'; style-src 'self'";

// True for addresses inside the app ("tobrin://app/..."); everything else is
// outside and never loaded into a window.
bool is_app_address(std::string_view uri);

// Registers the scheme on `context`; `files` must outlive it.
void register_app_scheme(WebKitWebContext* context, EmbeddedFiles files);

}  // namespace tobrin::platform
