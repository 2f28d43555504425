/*
 * Keeps the switches a test uses to steer the service: queued faults, a bounded request log, the
 * connect answer and the job rules. A fault comes in as JSON through fault_from_json, is numbered
 * and queued by add_fault, and is handed out by take_fault until its uses run out. All state that
 * changes sits behind one mutex, which each public method locks for itself, so none of them may
 * call another while holding it. wait and stop share a condition variable on that mutex, so a
 * delay ends early at shutdown.
 */
#include "test_controls.h"

#include <algorithm>
#include <cctype>

namespace tobrin::devservice {
namespace {

using Json = nlohmann::ordered_json;

// Once the log is full, record drops the oldest entry for each new one: in a log never cleared,
// request 5001 pushes out sequence number 1.
constexpr std::size_t max_recorded = 5000;

// Headers that cpp-httplib adds to every request itself.
bool is_added_by_server(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

std::string lower(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative for bytes from 0x80 up, hence the cast.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

bool path_matches(const Fault& fault, std::string_view path) {
  if (fault.path.ends_with('*')) {
    return path.starts_with(std::string_view(fault.path).substr(0, fault.path.size() - 1));
  }
  return path == fault.path;
}

}  // namespace

// Stops at the first bad key and returns its message, so a half-filled Fault never gets out.
// Absent keys keep the defaults of Fault (any method, one use, no delay), and unknown keys are
// ignored.
tl::expected<Fault, std::string> fault_from_json(const Json& description) {
  if (!description.is_object()) {
    return tl::unexpected<std::string>("a fault is a JSON object");
  }
  Fault fault;
  const auto path = description.find("path");
  // The order matters: get<std::string> throws on a value of another type, so the type is checked
  // before the content is read.
  if (path == description.end() || !path->is_string() || path->get<std::string>().empty() ||
      path->get<std::string>()[0] != '/') {
    return tl::unexpected<std::string>("\"path\" must be a string starting with \"/\"");
  }
  fault.path = path->get<std::string>();
  if (const auto method = description.find("method"); method != description.end()) {
    if (!method->is_string()) {
      return tl::unexpected<std::string>("\"method\" must be a string");
    }
    fault.method = method->get<std::string>();
  }
  if (const auto times = description.find("times"); times != description.end()) {
    if (!times->is_number_integer() || times->get<int>() < 1) {
      return tl::unexpected<std::string>("\"times\" must be a positive integer");
    }
    fault.remaining = times->get<int>();
  }
  if (const auto delay = description.find("delayMs"); delay != description.end()) {
    if (!delay->is_number_integer() || delay->get<long>() < 0 || delay->get<long>() > 600000) {
      return tl::unexpected<std::string>("\"delayMs\" must be an integer from 0 to 600000");
    }
    fault.delay = std::chrono::milliseconds(delay->get<long>());
  }
  if (const auto drop = description.find("drop"); drop != description.end()) {
    if (!drop->is_boolean()) {
      return tl::unexpected<std::string>("\"drop\" must be a boolean");
    }
    fault.drop = drop->get<bool>();
  }
  if (const auto status = description.find("status"); status != description.end()) {
    if (!status->is_number_integer() || status->get<int>() < 100 || status->get<int>() > 599) {
      return tl::unexpected<std::string>("\"status\" must be an HTTP status from 100 to 599");
    }
    fault.status = status->get<int>();
  }
  // The content type set here is only a default that follows from the kind of body. "contentType"
  // is read afterwards so that it can override it.
  if (const auto body = description.find("body"); body != description.end()) {
    if (body->is_string()) {
      fault.body = body->get<std::string>();
      fault.content_type = "text/plain; charset=utf-8";
    } else {
      fault.body = body->dump();
      fault.content_type = "application/json; charset=utf-8";
    }
  }
  if (const auto type = description.find("contentType"); type != description.end()) {
    if (!type->is_string()) {
      return tl::unexpected<std::string>("\"contentType\" must be a string");
    }
    fault.content_type = type->get<std::string>();
  }
  if (const auto headers = description.find("headers"); headers != description.end()) {
    if (!headers->is_object()) {
      return tl::unexpected<std::string>("\"headers\" must be an object of strings");
    }
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) {
        return tl::unexpected<std::string>("\"headers\" must be an object of strings");
      }
      fault.headers.emplace_back(name, value.get<std::string>());
    }
  }
  // A fault without any of the three would use up a match and change nothing. A delay of 0 counts
  // as none, so {"path": "/x", "delayMs": 0} is refused, and so is a fault with only a body.
  if (!fault.drop && !fault.status && fault.delay.count() == 0) {
    return tl::unexpected<std::string>("a fault needs \"status\", \"drop\" or \"delayMs\"");
  }
  return fault;
}

// A summary for listing: body, content type and headers are left out, so the result cannot be
// turned back into the same fault. "status" appears only when one is set.
Json fault_to_json(const Fault& fault) {
  Json json = {{"id", fault.id},
               {"method", fault.method},
               {"path", fault.path},
               {"remaining", fault.remaining},
               {"delayMs", fault.delay.count()},
               {"drop", fault.drop}};
  if (fault.status) {
    json["status"] = *fault.status;
  }
  return json;
}

// Both settings are stored twice, because reset needs the values of the start after the setters
// have changed the current ones.
TestControls::TestControls(ConnectApproval approval, JobRules job_rules)
    : initial_approval_(approval),
      initial_job_rules_(job_rules),
      approval_(approval),
      job_rules_(job_rules) {}

void TestControls::record(const httplib::Request& request) {
  Json headers = Json::object();
  for (const auto& [name, value] : request.headers) {
    if (is_added_by_server(name)) {
      continue;
    }
    const std::string key = lower(name);
    if (headers.contains(key)) {
      // A header sent more than once becomes one entry under its lower-case name, so the values
      // "a" and "b" are logged as "a, b".
      headers[key] = headers[key].get<std::string>() + ", " + value;
    } else {
      headers[key] = value;
    }
  }
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started_)
                      .count();
  // The headers are gathered before locking, so the mutex is held only while the log itself
  // changes.
  const std::scoped_lock lock(mutex_);
  if (recorded_.size() >= max_recorded) {
    recorded_.pop_front();
  }
  recorded_.push_back(Recorded{next_seq_++, at, request.method, request.path, request.target,
                               std::move(headers), request.body,
                               request.remote_addr + ":" + std::to_string(request.remote_port)});
}

Json TestControls::recorded_since(std::uint64_t after) const {
  const std::scoped_lock lock(mutex_);
  Json items = Json::array();
  for (const auto& entry : recorded_) {
    if (entry.seq <= after) {
      continue;
    }
    items.push_back({{"seq", entry.seq},
                     {"atMs", entry.at_ms},
                     {"method", entry.method},
                     {"path", entry.path},
                     {"target", entry.target},
                     {"headers", entry.headers},
                     {"body", entry.body},
                     {"remote", entry.remote}});
  }
  // "lastSeq" is the highest number handed out so far, even if that entry has been cleared, and 0
  // before the first request. Passed back as `after`, it yields only newer requests.
  return {{"items", std::move(items)}, {"lastSeq", next_seq_ - 1}};
}

void TestControls::clear_recorded() {
  const std::scoped_lock lock(mutex_);
  recorded_.clear();
}

// The id is assigned here under the lock, replacing whatever the caller had put in the fault.
int TestControls::add_fault(Fault fault) {
  const std::scoped_lock lock(mutex_);
  fault.id = next_fault_id_++;
  faults_.push_back(std::move(fault));
  return faults_.back().id;
}

std::optional<Fault> TestControls::take_fault(std::string_view method, std::string_view path) {
  const std::scoped_lock lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if ((it->method.empty() || it->method == method) && path_matches(*it, path)) {
      // Copied before the count goes down, since erase destroys the entry. The copy's `remaining`
      // still includes this use: a fault with "times" 2 comes back with 2, then with 1.
      Fault fault = *it;
      if (--it->remaining <= 0) {
        faults_.erase(it);
      }
      return fault;
    }
  }
  return std::nullopt;
}

Json TestControls::faults() const {
  const std::scoped_lock lock(mutex_);
  Json items = Json::array();
  for (const auto& fault : faults_) {
    items.push_back(fault_to_json(fault));
  }
  return {{"items", std::move(items)}};
}

void TestControls::clear_faults() {
  const std::scoped_lock lock(mutex_);
  faults_.clear();
}

ConnectApproval TestControls::approval() const {
  const std::scoped_lock lock(mutex_);
  return approval_;
}

void TestControls::set_approval(ConnectApproval approval) {
  const std::scoped_lock lock(mutex_);
  approval_ = approval;
}

JobRules TestControls::job_rules() const {
  const std::scoped_lock lock(mutex_);
  return job_rules_;
}

void TestControls::set_job_rules(JobRules rules) {
  const std::scoped_lock lock(mutex_);
  job_rules_ = rules;
}

// The sequence and fault counters carry on, so numbers from before a reset are not given out
// again. A stop also stays in force.
void TestControls::reset() {
  const std::scoped_lock lock(mutex_);
  faults_.clear();
  recorded_.clear();
  approval_ = initial_approval_;
  job_rules_ = initial_job_rules_;
}

void TestControls::wait(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The mutex is released during the wait, so other methods keep working. The predicate absorbs
  // spurious wake-ups and makes every wait after stop return at once.
  stopped_.wait_for(lock, delay, [&] { return stopping_; });
}

void TestControls::stop() {
  {
    // The flag is set under the mutex so that a waiter cannot miss it between testing the
    // predicate and going to sleep.
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
}

}  // namespace tobrin::devservice
