// The development service in-process with its test controls, and the real
// core (tobrin-harness) signed in to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "harness_process.h"
#include "service_fixture.h"

namespace tobrin::testing {

using nlohmann::json;

// Runs the service inside the test process and starts harness processes that use it as both API
// and app origin. SetUp starts the service before any harness can connect; start_harness then
// obtains tokens, hands them over as a saved session and sends the start command. Tests take
// last_seq before the traffic they measure and pass it to requests_since afterwards.
class ServiceLoad : public devservice::testing::ServiceFixture {
 protected:
  void SetUp() override {
    auto options = base_options();
    options.test_controls = true;
    start(options);
    // The process id and test name keep tests that run side by side out of each other's settings.
    dir_ = std::filesystem::temp_directory_path() /
           ("tobrin-load-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    config_ = dir_ / "config";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ServiceFixture::TearDown();
  }

  // A harness with a stored session of the service's one account, started.
  std::unique_ptr<HarnessProcess> start_harness() {
    const auto tokens = connect();
    auto harness = std::make_unique<HarnessProcess>(std::vector<std::string>{
        "--config-dir", config_.string(), "--api-origin", service_->origin(), "--app-origin",
        service_->origin(), "--poll-ms", "20"});
    // The session has to go in before "start", so that the core starts signed in.
    harness->send(
        {{"ctl", "session"},
         {"saved",
          {{"refreshToken", tokens.refresh},
           {"user", {{"id", "U"}, {"email", "dev@tobrin.test"}, {"displayName", "Dev"}}}}}});
    harness->send({{"ctl", "start"}});
    return harness;
  }

  long last_seq() const { return admin("GET", "/__admin/requests").json.value("lastSeq", 0L); }

  // Requests the service received after `seq` on `path`.
  std::vector<devservice::testing::Json> requests_since(long seq, const std::string& path) const {
    const auto log = admin("GET", "/__admin/requests?since=" + std::to_string(seq));
    std::vector<devservice::testing::Json> found;
    for (const auto& item : log.json["items"]) {
      // An empty path matches every request.
      if (path.empty() || item["path"] == path) found.push_back(item);
    }
    return found;
  }

  // A file that cannot be opened reads as empty rather than as an error, so the caller must check
  // the content.
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
  std::filesystem::path config_;
};

}  // namespace tobrin::testing
