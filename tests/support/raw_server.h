// A TCP listener on 127.0.0.1 that never gives an HTTP answer: it either
// holds every connection open in silence, or closes each one as soon as the
// request has arrived. For the transport failures of the HTTP client.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tobrin::testing {

class RawServer {
 public:
  enum class Mode { silent, close_after_request };

  // Starts listening; throws std::runtime_error when it cannot.
  explicit RawServer(Mode mode);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_.load(); }

 private:
  void run();

  Mode mode_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // server thread only
  std::thread thread_;
};

}  // namespace tobrin::testing
