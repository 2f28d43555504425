/*
 * Starts the Python helper with two pipes and reads its one-line report while the main loop keeps
 * running. The helper's input stays open for the object's lifetime, since closing it tells the
 * helper to end. A pid_ of 0 means no helper, which wait_ready() and the destructor both check.
 */
#include "bench/card/real_app_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <sstream>

#include "bench/card/main_loop.h"

namespace tobrin::bench {

RealAppProcess::RealAppProcess(const std::string& label) {
  std::string helper = std::string(TOBRIN_SOURCE_DIR) + "/bench/card/real_app.py";
  std::string python = "/usr/bin/python3";
  std::string name = label;
  std::array<char*, 4> argv = {python.data(), helper.data(), name.data(), nullptr};
  GError* error = nullptr;
  // The do-not-reap flag leaves the child for the destructor's waitpid.
  if (g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                               nullptr, &pid_, &input_, &output_, nullptr, &error) == FALSE) {
    g_clear_error(&error);
    pid_ = 0;
    return;
  }
  // The read happens inside the main loop's condition, so with no data it must return -1 at once,
  // or the limit could not take effect.
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);  // NOLINT
}

RealAppProcess::~RealAppProcess() {
  if (pid_ == 0) {
    return;
  }
  close(input_);  // the helper stops the application and ends
  close(output_);
  int status = 0;
  waitpid(pid_, &status, 0);
  g_spawn_close_pid(pid_);
}

std::optional<RealAppProcess::Ready> RealAppProcess::wait_ready(std::chrono::milliseconds limit,
                                                                std::string& failure) {
  if (pid_ == 0) {
    failure = "the helper did not start";
    return std::nullopt;
  }
  const bool got_line = spin_until(
      [&] {
        std::array<char, 256> buffer{};
        const ssize_t count = read(output_, buffer.data(), buffer.size());
        if (count > 0) {
          line_.append(buffer.data(), static_cast<std::size_t>(count));
        }
        // A count of 0 is end of file: no more output can come, so waiting ends early.
        return line_.find('\n') != std::string::npos || count == 0;
      },
      limit);
  if (!got_line || line_.find('\n') == std::string::npos) {
    failure = got_line ? "the helper ended" : "no answer in time";
    return std::nullopt;
  }
  std::istringstream words(line_.substr(0, line_.find('\n')));
  std::string word;
  Ready ready;
  words >> word;
  // "ready 123 abc" gives window 123 and via abc; a line that does not parse becomes the failure
  // text.
  if (word != "ready" || !(words >> ready.window >> ready.via)) {
    failure = line_.substr(0, line_.find('\n'));
    return std::nullopt;
  }
  return ready;
}

}  // namespace tobrin::bench
