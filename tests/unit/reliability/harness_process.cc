/*
 * Runs the harness as a child over two pipes and collects its JSON output. Reading happens only
 * inside the calls that send or wait: they go through read_more, which cuts the bytes into lines,
 * keeps each in lines_ and files answers by id. Nothing is read between calls, so a harness that
 * writes a lot can stall until the next one. A pid_ of -1 means there is no child left to signal
 * or reap.
 */
#include "harness_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tobrin::testing {

HarnessProcess::HarnessProcess(const std::vector<std::string>& flags) {
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC closes these ends in the harness at exec, while the dup2 copies on 0 and 1 stay
  // open. Without it the harness would hold the write end of its own input and never see that
  // input end.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<std::string> argv_text = {TOBRIN_HARNESS};
  argv_text.insert(argv_text.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change again before execv.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  input_ = to_child[1];
  output_ = from_child[0];
  // A harness that died must not take the test with it.
  ::signal(SIGPIPE, SIG_IGN);
}

HarnessProcess::~HarnessProcess() {
  if (pid_ > 0) {
    kill_now(SIGKILL);
  }
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
}

void HarnessProcess::send_raw(const std::string& text) {
  const std::string line = text + "\n";
  std::size_t done = 0;
  while (input_ >= 0 && done < line.size()) {
    // Read what the harness wrote meanwhile: with both pipes full, each side
    // would wait for the other.
    pollfd ready[2] = {{input_, POLLOUT, 0}, {output_, POLLIN, 0}};
    // A minute without progress, or an error, gives up silently; the caller notices by the missing
    // answer.
    if (::poll(ready, 2, 60000) <= 0) return;
    if ((ready[1].revents & POLLIN) != 0) {
      read_more(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    }
    if ((ready[0].revents & (POLLERR | POLLHUP)) != 0) return;
    if ((ready[0].revents & POLLOUT) == 0) continue;
    // A pipe that polls writable on Linux has room for 4096 bytes, so a write of this size does
    // not block; a larger one could, with nobody reading the output.
    const auto chunk = std::min<std::size_t>(line.size() - done, 4096);
    const auto n = ::write(input_, line.data() + done, chunk);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void HarnessProcess::send(const nlohmann::json& line) {
  send_raw(line.dump());
}

void HarnessProcess::close_input() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
}

bool HarnessProcess::read_more(std::chrono::steady_clock::time_point until) {
  if (output_ < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  pollfd ready{output_, POLLIN, 0};
  // A deadline already past becomes a wait of 0, which still picks up output that is ready.
  if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) {
    return false;
  }
  char buffer[65536];
  const auto n = ::read(output_, buffer, sizeof buffer);
  // The end of the output answers false just as a timeout does, so the waiting loops stop on
  // either.
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  // Only the new bytes can end a line: a long line arrives in many reads.
  auto end = pending_.find('\n', pending_.size() - static_cast<std::size_t>(n));
  for (; end != std::string::npos; end = pending_.find('\n')) {
    auto parsed = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
    // A line that is not JSON keeps its place in lines_ as a marker instead of throwing.
    if (parsed.is_discarded()) {
      parsed = nlohmann::json{{"unreadable", true}};
    } else if (parsed.contains("id") && parsed["id"].is_number_integer() &&
               (parsed.contains("ok") || parsed.contains("err"))) {
      // emplace keeps the first answer to an id; a repeated one shows up only in lines_.
      answers_.emplace(parsed["id"].get<int>(), parsed);
    }
    lines_.push_back(std::move(parsed));
    pending_.erase(0, end + 1);
  }
  return true;
}

std::optional<nlohmann::json> HarnessProcess::wait_for(
    const std::function<bool(const nlohmann::json&)>& wanted, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Counts from the first line ever read, so a line that came before this call can satisfy it;
  // each line is tested once.
  std::size_t checked = 0;
  for (;;) {
    for (; checked < lines_.size(); ++checked) {
      if (wanted(lines_[checked])) return lines_[checked];
    }
    if (!read_more(until)) return std::nullopt;
  }
}

std::optional<nlohmann::json> HarnessProcess::answer(int id, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto found = answers_.find(id); found != answers_.end()) return found->second;
    if (!read_more(until)) return std::nullopt;
  }
}

// Returns the raw wait status, to be read with WIFSIGNALED and the like, or -1 if the child was
// already reaped.
int HarnessProcess::kill_now(int signal) {
  int status = -1;
  if (pid_ > 0) {
    ::kill(pid_, signal);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  return status;
}

int HarnessProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Death by a signal gives -1, the same as running out of time.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() > until) return -1;
    // Keeps emptying the output, since a harness blocked on a full pipe could not exit.
    read_more(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  return -1;
}

long HarnessProcess::memory_kb(const char* field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string name;
  while (status >> name) {
    // For "VmHWM: 51200 kB" the first word matches with its colon and 51200 is returned; other
    // lines are skipped whole. No such field or process gives -1.
    if (name == std::string(field) + ":") {
      long value = 0;
      status >> value;
      return value;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

std::vector<std::string> HarnessProcess::descriptors() const {
  std::vector<std::string> found;
  std::error_code failed;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", failed)) {
    // A descriptor closed since it was listed gets an empty target instead of an exception.
    std::error_code gone;
    found.push_back(entry.path().filename().string() + " " +
                    std::filesystem::read_symlink(entry.path(), gone).string());
  }
  // Sorted as text, so "10 ..." comes before "3 ...".
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tobrin::testing
