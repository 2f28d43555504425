/*
 * Builds Reply values, the plain structs that handlers return and service.cc later copies into the
 * HTTP response. The builders differ in status, content type and headers, and each marks its
 * answer as not to be stored by caches.
 */
#include "reply.h"

namespace tobrin::devservice {

// Text that is not valid UTF-8 is written with replacement characters; the default handler would
// throw from dump() instead.
Reply json_reply(int status, const nlohmann::ordered_json& body) {
  return Reply{status,
               "application/json; charset=utf-8",
               body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
               {{"Cache-Control", "no-store"}}};
}

Reply error_reply(int status, std::string_view code, std::string_view message) {
  Reply reply = json_reply(status, {{"code", code}, {"message", message}});
  // HTTP requires a 401 answer to name an authentication scheme.
  if (status == 401) {
    reply.headers.emplace_back("WWW-Authenticate", "Bearer");
  }
  return reply;
}

Reply no_content_reply() {
  return Reply{204, "", "", {{"Cache-Control", "no-store"}}};
}

Reply html_reply(int status, std::string html) {
  // The policy admits inline styles but no scripts or images, so a page that needs them must widen
  // it here.
  return Reply{status,
               "text/html; charset=utf-8",
               std::move(html),
               {{"Cache-Control", "no-store"},
                {"Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' "
                 "http://127.0.0.1:*; frame-ancestors 'none'; base-uri 'none'"},
                {"X-Frame-Options", "DENY"},
                {"Referrer-Policy", "no-referrer"},
                {"X-Content-Type-Options", "nosniff"}}};
}

Reply redirect_reply(int status, std::string location) {
  return Reply{status,
               "",
               "",
               {{"Location", std::move(location)},
                {"Cache-Control", "no-store"},
                {"Referrer-Policy", "no-referrer"}}};
}

}  // namespace tobrin::devservice
