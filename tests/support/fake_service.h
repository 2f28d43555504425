// An in-process stand-in for the service: a real HTTP server on 127.0.0.1 at
// a free port, answering by the handlers a test installs and recording every
// request it receives. Handlers run on the server's own threads.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tobrin::testing {

class HttpListener;

struct RecordedRequest {
  std::string method;
  std::string path;  // as sent, without the query
  std::string body;
  std::multimap<std::string, std::string> headers;  // names lower-cased

  // The first header of that name (any case), or nullopt.
  std::optional<std::string> header(std::string name) const;
};

struct FakeReply {
  FakeReply() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): tables of replies read better.
  FakeReply(int status_code, std::string body_text = {}, std::string type = "application/json")
      : status(status_code), body(std::move(body_text)), content_type(std::move(type)) {}

  FakeReply& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  FakeReply& after(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
  }

  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Held this long before the answer is written.
  std::chrono::milliseconds delay{0};
};

class FakeService {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  // Starts listening; throws std::runtime_error when it cannot.
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // origin() + "/api/v1"
  std::string api_base() const;

  // Answers method + path (the full path, e.g. "/api/v1/notebooks") with the
  // handler. Without a handler the answer is 404 {"code":"not_found"}.
  void on(const std::string& method, const std::string& path, Handler handler);
  // Answers method + path with the replies in turn; the last one repeats.
  void reply(const std::string& method, const std::string& path, std::vector<FakeReply> replies);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  // TCP connections that have sent at least one request.
  std::size_t connections() const;

 private:
  FakeReply answer(const RecordedRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;  // by "METHOD path"; guarded
  std::vector<RecordedRequest> requests_;    // guarded
  int port_ = 0;
  // Last, so it goes first: its threads use the members above.
  std::unique_ptr<HttpListener> server_;
};

}  // namespace tobrin::testing
