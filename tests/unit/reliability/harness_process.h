// tobrin-harness as a child process driven line by line: the test writes
// JSON lines to its input, reads its output lines as they come, and can
// look at the process from outside (memory, descriptors) or kill it.
#pragma once

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::testing {

class HarnessProcess {
 public:
  // Starts the harness with these flags; stderr goes to /dev/null.
  explicit HarnessProcess(const std::vector<std::string>& flags);
  ~HarnessProcess();  // kills and reaps a harness still running
  HarnessProcess(const HarnessProcess&) = delete;
  HarnessProcess& operator=(const HarnessProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void send(const nlohmann::json& line);
  void send_raw(const std::string& text);  // newline added
  void close_input();

  // Reads lines until one satisfies `wanted` (answered) or the limit passes
  // or the output ends (nullopt). Every line read is kept in lines().
  std::optional<nlohmann::json> wait_for(
      const std::function<bool(const nlohmann::json&)>& wanted,
      std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The answer line of command `id`.
  std::optional<nlohmann::json> answer(int id,
                                       std::chrono::milliseconds limit = std::chrono::seconds(60));
  const std::vector<nlohmann::json>& lines() const { return lines_; }

  // Kills with `signal` and reaps; answers the wait status.
  int kill_now(int signal);
  // Waits for the exit (after close_input); the exit status or -1.
  int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(60));

  // From /proc/<pid>/status, in kB: "VmRSS", "VmHWM".
  long memory_kb(const char* field) const;
  // The open descriptors of the process and what each refers to.
  std::vector<std::string> descriptors() const;

 private:
  bool read_more(std::chrono::steady_clock::time_point until);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<nlohmann::json> lines_;
  std::map<int, nlohmann::json> answers_;  // by command id
};

}  // namespace tobrin::testing
