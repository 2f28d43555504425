#include "core/api/net_client.h"

#include <curl/curl.h>

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/api/curl_transfer.h"

namespace tobrin::api {
namespace {

constexpr int poll_limit_ms = 1000;

void init_curl_once() {
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (status != CURLE_OK) {
    throw std::runtime_error("libcurl could not be initialised");
  }
}

constexpr long max_host_connections = 6;  // as browsers do

}  // namespace

// The transfer thread: owns the multi handle (and with it the connection
// cache) and every running transfer. Other threads only queue new requests
// and wake it.
class NetClient::Worker {
 public:
  Worker(std::chrono::milliseconds time_limit, std::atomic<long>& connections_opened)
      : time_limit_(time_limit),
        connections_opened_(connections_opened),
        multi_(curl_multi_init()) {
    if (multi_ == nullptr) {
      throw std::runtime_error("libcurl could not make a multi handle");
    }
    // A burst of page calls queues for a few connections instead of opening
    // one each: hundreds at once overran the service's accept queue and
    // ended as "offline".
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, max_host_connections);
    thread_ = std::thread([this] { run(); });
  }

  ~Worker() {
    stop();
    curl_multi_cleanup(multi_);
  }

  // Ends the running transfers and refuses new ones; called from one thread.
  void stop() {
    {
      std::lock_guard held(queue_mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void submit(std::unique_ptr<detail::CurlTransfer> transfer) {
    {
      std::lock_guard held(queue_mutex_);
      if (!stopping_) {
        queued_.push_back(std::move(transfer));
        transfer = nullptr;
      }
    }
    if (transfer) {
      transfer->abandon("the HTTP client has stopped");
      return;
    }
    curl_multi_wakeup(multi_);
  }

  std::chrono::milliseconds time_limit() const { return time_limit_; }

 private:
  void run() {
    while (take_queued()) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      collect_finished();
      curl_multi_poll(multi_, nullptr, 0, poll_limit_ms, nullptr);
    }
    for (auto& [easy, transfer] : active_) {
      curl_multi_remove_handle(multi_, easy);
      transfer->abandon("the HTTP client has stopped");
    }
    active_.clear();
  }

  // Moves queued requests into the multi handle; false once stopping.
  bool take_queued() {
    std::deque<std::unique_ptr<detail::CurlTransfer>> taken;
    {
      std::lock_guard held(queue_mutex_);
      taken.swap(queued_);
      if (stopping_) {
        for (auto& transfer : taken) {
          transfer->abandon("the HTTP client has stopped");
        }
        return false;
      }
    }
    for (auto& transfer : taken) {
      CURL* easy = transfer->handle();
      if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        transfer->abandon("the HTTP client could not start the transfer");
        continue;
      }
      active_.emplace(easy, std::move(transfer));
    }
    return true;
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) {
        continue;
      }
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      auto found = active_.find(easy);
      if (found == active_.end()) {
        continue;
      }
      auto transfer = std::move(found->second);
      active_.erase(found);
      curl_multi_remove_handle(multi_, easy);
      connections_opened_ += transfer->finish(code);
    }
  }

  std::chrono::milliseconds time_limit_;
  std::atomic<long>& connections_opened_;
  CURLM* multi_;
  std::mutex queue_mutex_;
  std::deque<std::unique_ptr<detail::CurlTransfer>> queued_;       // guarded by queue_mutex_
  bool stopping_ = false;                                          // guarded by queue_mutex_
  std::map<CURL*, std::unique_ptr<detail::CurlTransfer>> active_;  // transfer thread only
  std::thread thread_;
};

NetClient::NetClient(std::chrono::milliseconds time_limit) {
  init_curl_once();
  worker_ = std::make_unique<Worker>(time_limit, connections_opened_);
}

NetClient::~NetClient() = default;

void NetClient::stop() {
  worker_->stop();
}

void NetClient::start(HttpRequest request, std::function<void(HttpResult)> done) {
  auto transfer = std::make_unique<detail::CurlTransfer>(std::move(request), worker_->time_limit(),
                                                         std::move(done));
  worker_->submit(std::move(transfer));
}

}  // namespace tobrin::api
