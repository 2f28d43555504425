// Switches for tests (only with --test-controls): faults injected into the
// next answers of a path, the automatic answer of the connect page, the
// outcome of card jobs, and a log of every request received.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs.h"

namespace tobrin::devservice {

// What to do instead of (or before) the normal answer.
struct Fault {
  int id = 0;
  std::string method;  // empty: any method
  std::string path;    // exact, or a prefix when it ends with "*"
  int remaining = 1;
  std::chrono::milliseconds delay{0};
  bool drop = false;
  std::optional<int> status;
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A fault from the admin endpoint's JSON description.
tl::expected<Fault, std::string> fault_from_json(const nlohmann::ordered_json& description);
nlohmann::ordered_json fault_to_json(const Fault& fault);

enum class ConnectApproval { ask, allow, deny };

class TestControls {
 public:
  explicit TestControls(ConnectApproval approval, JobRules job_rules);

  void record(const httplib::Request& request);
  // Requests with a sequence number above `after`, oldest first.
  nlohmann::ordered_json recorded_since(std::uint64_t after) const;
  void clear_recorded();

  int add_fault(Fault fault);
  // The first fault matching the request, counted as used once.
  std::optional<Fault> take_fault(std::string_view method, std::string_view path);
  nlohmann::ordered_json faults() const;
  void clear_faults();

  ConnectApproval approval() const;
  void set_approval(ConnectApproval approval);
  JobRules job_rules() const;
  void set_job_rules(JobRules rules);

  // Back to the state of the start: no faults, empty log, the initial
  // approval and job rules.
  void reset();

  // Sleeps for `delay`, or less when the service stops.
  void wait(std::chrono::milliseconds delay);
  void stop();

 private:
  struct Recorded {
    std::uint64_t seq;
    std::int64_t at_ms;
    std::string method;
    std::string path;
    std::string target;
    nlohmann::ordered_json headers;
    std::string body;
    std::string remote;
  };

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  const ConnectApproval initial_approval_;
  const JobRules initial_job_rules_;
  ConnectApproval approval_;
  JobRules job_rules_;
  std::deque<Recorded> recorded_;
  std::uint64_t next_seq_ = 1;
  std::vector<Fault> faults_;
  int next_fault_id_ = 1;
};

}  // namespace tobrin::devservice
