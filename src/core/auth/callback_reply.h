// The four answers the loopback listener gives the browser.
#pragma once

#include <string>
#include <string_view>

namespace tobrin::auth {

enum class CallbackReply {
  success,      // 200, "Tobrin is connected"
  refusal,      // 200, "Nothing was connected"
  bad_request,  // 400, "This link is not the one Tobrin is waiting for"
  not_found,    // 404, no body
};

// The HTML body of the reply (empty for not_found).
std::string callback_reply_body(CallbackReply reply);

// The whole HTTP/1.1 response: status line, the fixed head lines, an empty
// line, then the body.
std::string callback_reply_bytes(CallbackReply reply);

}  // namespace tobrin::auth
