/*
 * Each incoming request is first added to the record and then matched to a handler by the key
 * "METHOD path". The listener's callback does both on a server thread, so the record and the
 * handler table share a mutex, which is released while a handler runs. reply() builds on on(): it
 * installs a handler that steps through a list.
 */
#include "support/fake_service.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>

#include "support/http_listener.h"

namespace tobrin::testing {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string name) const {
  const auto found = headers.find(lower(std::move(name)));
  if (found == headers.end()) {
    return std::nullopt;
  }
  return found->second;
}

FakeService::FakeService()
    : server_(std::make_unique<HttpListener>([this](const RecordedRequest& request) {
        {
          std::lock_guard held(mutex_);
          // Recorded before the answer is made, so a client that has its reply can count on the
          // request being in requests().
          requests_.push_back(request);
        }
        return answer(request);
      })) {
  port_ = server_->port();
}

FakeService::~FakeService() = default;

std::string FakeService::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeService::api_base() const {
  return origin() + "/api/v1";
}

void FakeService::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard held(mutex_);
  handlers_[method + " " + path] = std::move(handler);
}

void FakeService::reply(const std::string& method, const std::string& path,
                        std::vector<FakeReply> replies) {
  if (replies.empty()) {
    // A default reply, status 200 with an empty body, keeps size() - 1 below from wrapping around
    // on an empty list.
    replies.emplace_back();
  }
  // answer() copies the handler for each request, so the position and its lock are shared by
  // pointer; otherwise each copy would start at the first reply.
  auto queue = std::make_shared<std::vector<FakeReply>>(std::move(replies));
  auto next = std::make_shared<std::size_t>(0);
  auto turn = std::make_shared<std::mutex>();
  on(method, path, [queue, next, turn](const RecordedRequest&) {
    std::lock_guard held(*turn);
    // With two replies the indexes run 0, 1, 1, and so on.
    const std::size_t index = std::min(*next, queue->size() - 1);
    ++*next;
    return (*queue)[index];
  });
}

FakeReply FakeService::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard held(mutex_);
    const auto found = handlers_.find(request.method + " " + request.path);
    if (found != handlers_.end()) {
      handler = found->second;
    }
  }
  if (!handler) {
    return FakeReply{404, R"({"code":"not_found"})"};
  }
  return handler(request);
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard held(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeService::requests_to(const std::string& path) const {
  std::lock_guard held(mutex_);
  std::vector<RecordedRequest> found;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(found),
               [&path](const RecordedRequest& request) { return request.path == path; });
  return found;
}

std::size_t FakeService::connections() const {
  return server_->connections();
}

}  // namespace tobrin::testing
