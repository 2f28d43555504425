// Routing of /api/v1: the bearer token check, Idempotency-Key replays and
// the handler for each path.
#include "core/crypto/base64url.h"
#include "core/crypto/sha256.h"
#include "idempotency.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// handle_api cuts this prefix off by its length of seven and does not compare it, so a path must
// already be known to lie under it when it gets there.
constexpr std::string_view api_prefix = "/api/v1";

// HTTP expects a 405 to name the methods that do work; `allowed` goes out as given, so several
// methods are one comma-separated string such as "GET, POST".
Reply method_not_allowed(std::string_view allowed) {
  Reply reply = error_reply(405, "method_not_allowed", "This path does not take this method.");
  reply.headers.emplace_back("Allow", std::string(allowed));
  return reply;
}

// The path of an authorised call ("/notebooks", "/ai/jobs/<id>", ...) to
// its handler. The lock is held.
Reply route_authorised(ServiceCore& core, const httplib::Request& request, std::string_view path,
                       const std::string& session_id) {
  const std::string& method = request.method;
  if (path == "/auth/logout") {
    return method == "POST" ? log_out(core, session_id) : method_not_allowed("POST");
  }
  if (path == "/notebooks") {
    return method == "GET" ? list_notebooks(core) : method_not_allowed("GET");
  }
  constexpr std::string_view notebooks = "/notebooks/";
  constexpr std::string_view words = "/words";
  // The size test keeps the two literals from sharing a slash and the id from being empty.
  // "/notebooks/words" passes both text tests but has 16 characters, not more than 11 + 6 = 17;
  // without the test the length below would wrap around.
  if (path.starts_with(notebooks) && path.ends_with(words) &&
      path.size() > notebooks.size() + words.size()) {
    // For "/notebooks/ab/words" this takes 19 - 11 - 6 = 2 characters from position 11, "ab". The
    // id is a view into request.path and lives only as long as the request.
    const auto id = path.substr(notebooks.size(), path.size() - notebooks.size() - words.size());
    // A slash inside the id means a deeper path, such as "/notebooks/a/b/words", which falls
    // through to the 404 at the end.
    if (id.find('/') == std::string_view::npos) {
      if (method == "POST") {
        return add_words(core, request, id);
      }
      return method == "GET" ? list_words(core, id) : method_not_allowed("GET, POST");
    }
  }
  if (path == "/ai/cards") {
    return method == "POST" ? create_card_job(core, request) : method_not_allowed("POST");
  }
  constexpr std::string_view jobs = "/ai/jobs/";
  // The bare "/ai/jobs/" and anything with a further slash after the id also end in the 404.
  if (path.starts_with(jobs) && path.size() > jobs.size() &&
      path.find('/', jobs.size()) == std::string_view::npos) {
    return method == "GET" ? poll_card_job(core, path.substr(jobs.size()))
                           : method_not_allowed("GET");
  }
  return error_reply(404, "not_found", "No such API path.");
}

// Two requests count as the same for a replay when method, path and body agree. The body goes in
// as a digest, so the string stays short however large the body is.
std::string fingerprint_of(const httplib::Request& request) {
  return request.method + " " + request.path + " " +
         crypto::base64url_encode(crypto::sha256(request.body));
}

}  // namespace

Reply handle_api(ServiceCore& core, const httplib::Request& request) {
  const std::string_view path = std::string_view(request.path).substr(api_prefix.size());
  // Held until the reply is ready, so looking a key up, running the handler and remembering its
  // reply form one step; two requests with the same key cannot both run the handler.
  const std::lock_guard lock(core.mutex);
  // The two token exchanges are the only calls without a bearer token.
  if (path == "/auth/desktop/token") {
    return request.method == "POST" ? exchange_code(core, request) : method_not_allowed("POST");
  }
  if (path == "/auth/refresh") {
    return request.method == "POST" ? refresh_tokens(core, request) : method_not_allowed("POST");
  }
  // Comes before the idempotency lookup, so a stored reply is given only to a caller with a valid
  // token.
  const auto session_id = authenticate(core, request);
  if (!session_id) {
    return session_id.error();
  }
  // On other methods the header is ignored, not refused.
  if (request.method != "POST" || !request.has_header("Idempotency-Key")) {
    return route_authorised(core, request, path, *session_id);
  }
  const std::string key = request.get_header_value("Idempotency-Key");
  if (!is_valid_idempotency_key(key)) {
    return error_reply(400, "invalid_request",
                       "Idempotency-Key must be 1 to 255 visible ASCII characters.");
  }
  const std::string fingerprint = fingerprint_of(request);
  auto found = core.idempotency.find(key, fingerprint);
  if (found.found == IdempotencyBook::Found::replay) {
    found.reply.headers.emplace_back("Idempotent-Replayed", "true");
    return found.reply;
  }
  if (found.found == IdempotencyBook::Found::mismatch) {
    return error_reply(422, "idempotency_key_reused",
                       "This Idempotency-Key was used for a different request.");
  }
  Reply reply = route_authorised(core, request, path, *session_id);
  // Only what was done is replayed; a refusal may go differently next time.
  if (reply.status >= 200 && reply.status < 300) {
    core.idempotency.remember(key, fingerprint, reply);
  }
  return reply;
}

}  // namespace tobrin::devservice
