// The development service: the Tobrin API under /api/v1 and the web app's
// pages, served on 127.0.0.1 from a background thread. Embeddable: tests
// start it in-process on port 0; tobrin-devservice wraps it in a program.
#pragma once

#include <tl/expected.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::devservice {

inline constexpr int default_port = 47611;

struct ServiceOptions {
  int port = default_port;  // 0: any free port
  std::optional<std::filesystem::path> data_file;
  std::optional<std::string> user_email;
  std::chrono::milliseconds access_token_lifetime = std::chrono::minutes(15);
  std::chrono::milliseconds code_lifetime = std::chrono::minutes(2);
  // WordNet's database folder; empty: the built-in table only.
  std::filesystem::path wordnet_dir = "/usr/share/wordnet";
  bool test_controls = false;
  bool auto_approve = false;  // only with test_controls
  bool fail_jobs = false;
  // Zero: a job moves one step per poll; otherwise one step per this time.
  std::chrono::milliseconds job_step_time{0};
  // One line per request ("GET /api/v1/notebooks 200"); none when empty.
  std::function<void(std::string_view line)> log;
};

class DevService {
 public:
  explicit DevService(ServiceOptions options);
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Loads the data, binds 127.0.0.1 and starts serving; answers the port.
  tl::expected<int, std::string> start();
  // Stops serving and waits for the server thread. Idempotent.
  void stop();

  int port() const;
  // "http://127.0.0.1:<port>".
  std::string origin() const;
  bool has_wordnet() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tobrin::devservice
