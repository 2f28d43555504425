/*
 * Runs one HTTP exchange on a libcurl easy handle. The constructor turns the request into handle
 * options and registers the object itself as the target of the callbacks, so it must stay alive
 * while the transfer runs. libcurl then hands head lines to header_line, which starts response_
 * afresh at each status line, and body bytes to on_body. The owner ends the exchange with finish
 * or abandon, and both move the caller's callback out before they run it.
 */
#include "core/api/curl_transfer.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/text/ascii_case.h"
#include "tobrin/build_config.h"

namespace tobrin::api::detail {
namespace {

constexpr long max_redirects = 10;
constexpr long idle_connection_seconds = 90;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// 300 and 304 are left out, so such an answer counts as final even when it carries a Location
// header.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

CurlTransfer::CurlTransfer(HttpRequest request, std::chrono::milliseconds time_limit, Done done)
    : request_(std::move(request)), done_(std::move(done)), easy_(curl_easy_init()) {
  if (easy_ == nullptr) {
    throw std::runtime_error("libcurl could not make a transfer handle");
  }
  const std::string agent = user_agent();
  header_list_ = curl_slist_append(header_list_, "Accept: */*");
  // libcurl would add its own defaults to a POST; the request says exactly
  // what it sends.
  header_list_ = curl_slist_append(header_list_, "Expect:");
  // An entry with nothing after its colon makes libcurl leave that header out; otherwise it would
  // label the empty POST as form data.
  if (request_.method == HttpMethod::post && !request_.body) {
    header_list_ = curl_slist_append(header_list_, "Content-Type:");
  }
  for (const auto& [name, value] : request_.headers) {
    std::string line = name;
    line += ": ";
    line += value;
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }

  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  // libcurl copies strings such as the URL and the agent, so a local will do here. It keeps only a
  // pointer to the header list, which therefore lives as long as the handle.
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, idle_connection_seconds);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  if (request_.method == HttpMethod::post) {
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    const std::size_t size = request_.body ? request_.body->size() : 0;
    // The explicit size lets a body contain NUL bytes, and the empty string below keeps a POST
    // without a body from asking the read callback for data.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    // The request outlives the transfer, so libcurl may read the bytes in place.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body ? request_.body->data() : "");
  } else {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
}

CurlTransfer::~CurlTransfer() {
  curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

size_t CurlTransfer::on_header(char* data, size_t size, size_t count, void* self) {
  static_cast<CurlTransfer*>(self)->header_line(std::string_view(data, size * count));
  return size * count;
}

size_t CurlTransfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto& body = static_cast<CurlTransfer*>(self)->response_.body;
  // A chunk that would cross the limit is dropped whole: with 8,388,600 bytes held, 8 more fit and
  // 9 do not. Taking fewer bytes than offered makes libcurl fail the transfer, so finish then goes
  // through head_is_final.
  if (body.size() + size * count > max_answer_bytes) {
    return 0;  // ends the transfer: the body counts as not read in full
  }
  body.append(data, size * count);
  return size * count;
}

void CurlTransfer::header_line(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a 1xx or a followed redirect): forget the
    // one before.
    response_.headers.clear();
    response_.body.clear();
    head_complete_ = false;
    // In "HTTP/1.1 404 Not Found" the space is at index 8, so strtol starts at index 9 and stops
    // after 404. A line without a space gives 0, which head_is_final rejects.
    const auto space = line.find(' ');
    response_.status =
        space == std::string_view::npos ? 0 : std::strtol(line.data() + space + 1, nullptr, 10);
    return;
  }
  // Trimming also takes the line ending, so the blank line that closes a head becomes empty here.
  const auto content = trim(line);
  if (content.empty()) {
    head_complete_ = true;
    return;
  }
  // Splits at the first colon only, so a value such as a URL keeps its own colons; a line without
  // one is ignored.
  const auto colon = content.find(':');
  if (colon != std::string_view::npos) {
    response_.headers.emplace_back(std::string(trim(content.substr(0, colon))),
                                   std::string(trim(content.substr(colon + 1))));
  }
}

// Whether the last head that arrived is the answer to the request, rather
// than an interim 1xx or a redirect the client was about to follow.
bool CurlTransfer::head_is_final(CURLcode code) const {
  if (!head_complete_ || response_.status < 200) {
    return false;
  }
  // A 302 with a Location is only a step on the way, so a failure after it is a transport error.
  // Once the redirect limit is hit, that last 302 is itself the answer.
  if (is_followed_redirect(response_.status) && response_.header("Location") &&
      code != CURLE_TOO_MANY_REDIRECTS) {
    return false;
  }
  return true;
}

long CurlTransfer::finish(CURLcode code) {
  long opened = 0;
  curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &opened);
  Done done = std::move(done_);
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    // The status read from the head serves the branch below, where the transfer failed; here
    // libcurl's own value replaces it.
    response_.status = status;
    response_.body_complete = true;
    done(std::move(response_));
  } else if (head_is_final(code)) {
    response_.body_complete = false;
    done(std::move(response_));
  } else {
    done(tl::unexpected(TransportError{curl_easy_strerror(code)}));
  }
  return opened;
}

void CurlTransfer::abandon(const char* why) {
  Done done = std::move(done_);
  if (done) {
    done(tl::unexpected(TransportError{why}));
  }
}

}  // namespace tobrin::api::detail

namespace tobrin::api {

// The view points into this response's headers and is valid only while they stay unchanged.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::equal_ignoring_ascii_case(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::string user_agent() {
  return "Tobrin-Desktop/" + std::string(build::version);
}

}  // namespace tobrin::api
