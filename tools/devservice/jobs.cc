/*
 * Stores jobs in order of arrival and works out the state a client sees. No status is stored:
 * job_view derives it from the poll count or the elapsed time, so a job needs no timer or thread.
 */
#include "jobs.h"

#include <algorithm>

namespace tobrin::devservice {
namespace {

// Old jobs fall off; a client polls for a minute at most.
constexpr std::size_t max_jobs = 2000;

}  // namespace

Job& JobBook::add(Job job) {
  if (jobs_.size() >= max_jobs) {
    jobs_.pop_front();
  }
  jobs_.push_back(std::move(job));
  // Adding at the back and removing at the front of a deque leave references to the other jobs
  // valid; only the removed job's dangle.
  return jobs_.back();
}

Job* JobBook::find(std::string_view id) {
  const auto found =
      std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.id == id; });
  return found == jobs_.end() ? nullptr : &*found;
}

nlohmann::ordered_json job_view(const Job& job, std::chrono::steady_clock::time_point now,
                                std::chrono::milliseconds step_time) {
  long stage = job.polls;
  if (step_time.count() > 0) {
    // Whole steps count: 2500 ms with a step of 1000 ms is stage 2.
    stage = static_cast<long>((now - job.created) / step_time);
  }
  if (job.immediate) {
    stage = 2;
  }
  std::string status;
  if (stage <= 0) {
    status = "queued";
  } else if (stage == 1 || job.outcome == JobOutcome::stalled) {
    status = "running";
  } else if (job.outcome == JobOutcome::failed || job.cards.empty()) {
    status = "failed";
  } else {
    status = "done";
  }
  nlohmann::ordered_json view = {{"id", job.id},
                                 {"status", status},
                                 {"notebookId", job.notebook_id},
                                 {"words", job.words},
                                 {"createdAt", job.created_at}};
  if (status == "done") {
    view["cards"] = job.cards;
  } else if (status == "failed") {
    // Both failures share one status; the code separates a forced failure from a job without
    // cards.
    if (job.outcome == JobOutcome::failed) {
      view["error"] = {{"code", "generation_failed"}, {"message", "The card could not be made."}};
    } else {
      view["error"] = {{"code", "no_entry"}, {"message", "No dictionary entry for this word."}};
    }
  }
  return view;
}

}  // namespace tobrin::devservice
