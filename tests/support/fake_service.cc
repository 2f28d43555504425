#include "support/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace tobrin::testing {
namespace {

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

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
  // Keep connections open as long as a real service would, so reuse shows.
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(30);
  // httplib writes head and body separately; without this, Nagle's algorithm
  // and the client's delayed ACK add 40 ms to every answer.
  server_->set_tcp_nodelay(true);
  // httplib gives each open connection a thread; allow for many at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  const auto serve = [this](const httplib::Request& in, httplib::Response& out) {
    RecordedRequest request;
    request.method = in.method;
    request.path = in.path;
    request.body = in.body;
    for (const auto& [name, value] : in.headers) {
      request.headers.emplace(lower(name), value);
    }
    {
      std::lock_guard held(mutex_);
      requests_.push_back(request);
      peers_.insert(in.remote_addr + ":" + std::to_string(in.remote_port));
    }
    const FakeReply reply = answer(request);
    if (reply.delay.count() > 0) {
      std::this_thread::sleep_for(reply.delay);
    }
    out.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
      out.set_header(name, value);
    }
    if (!reply.body.empty()) {
      out.set_content(reply.body, reply.content_type);
    }
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("the fake service could not listen");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeService::~FakeService() {
  server_->stop();
  thread_.join();
}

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
    replies.emplace_back();
  }
  auto queue = std::make_shared<std::vector<FakeReply>>(std::move(replies));
  auto next = std::make_shared<std::size_t>(0);
  auto turn = std::make_shared<std::mutex>();
  on(method, path, [queue, next, turn](const RecordedRequest&) {
    std::lock_guard held(*turn);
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
  std::lock_guard held(mutex_);
  return peers_.size();
}

}  // namespace tobrin::testing
