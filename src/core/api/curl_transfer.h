// One exchange on a libcurl easy handle: the options the net client sets on
// every request, and the reading of the answer's head and body into an
// HttpResult. Internal to the net client.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/api/net_client.h"

namespace tobrin::api::detail {

// The most of an answer's body that is kept. The service's answers are a few
// kilobytes; a longer one is cut here and read as incomplete, so a broken or
// hostile server cannot make the program hold all it sends.
inline constexpr std::size_t max_answer_bytes = std::size_t{8} << 20;

class CurlTransfer {
 public:
  using Done = std::function<void(HttpResult)>;

  // Throws std::runtime_error when libcurl cannot make a handle.
  CurlTransfer(HttpRequest request, std::chrono::milliseconds time_limit, Done done);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  CURL* handle() const { return easy_; }

  // Hands the outcome of the finished transfer to its caller; returns the
  // number of connections the transfer opened.
  long finish(CURLcode code);
  // Hands a failure to the caller of a transfer that never ran to its end.
  void abandon(const char* why);

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  void header_line(std::string_view line);
  bool head_is_final(CURLcode code) const;

  HttpRequest request_;
  Done done_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  HttpResponse response_;
  bool head_complete_ = false;
};

}  // namespace tobrin::api::detail
