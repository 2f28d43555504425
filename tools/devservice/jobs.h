// AI card jobs: made at once, revealed step by step, so that clients see
// "queued", then "running", then "done" (or "failed").
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrin::devservice {

// How new jobs end, switched by the test controls or --fail-jobs.
enum class JobOutcome { normal, failed, stalled };

struct JobRules {
  JobOutcome outcome = JobOutcome::normal;
  // Answer the creating request with the finished job.
  bool immediate = false;
  // Zero: one step per poll; otherwise one step per this much time.
  std::chrono::milliseconds step_time{0};
};

struct Job {
  std::string id;
  std::string notebook_id;
  std::vector<std::string> words;
  std::vector<nlohmann::ordered_json> cards;
  JobOutcome outcome = JobOutcome::normal;
  bool immediate = false;
  int polls = 0;
  std::chrono::steady_clock::time_point created;
  std::string created_at;
};

class JobBook {
 public:
  Job& add(Job job);
  Job* find(std::string_view id);
  void clear() { jobs_.clear(); }

 private:
  std::deque<Job> jobs_;
};

// The job as the API shows it at `now`, with `step_time` from JobRules.
nlohmann::ordered_json job_view(const Job& job, std::chrono::steady_clock::time_point now,
                                std::chrono::milliseconds step_time);

}  // namespace tobrin::devservice
