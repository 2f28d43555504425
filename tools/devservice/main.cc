// tobrin-devservice: the local Tobrin service for development and tests.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "options.h"
#include "service.h"

namespace {

int run(int argc, char** argv) {
  using tobrin::devservice::parse_command_line;
  // Taken first, so that the reported start-up time includes reading the command line.
  const auto started = std::chrono::steady_clock::now();
  auto line = parse_command_line(std::span<const char* const>(argv + 1, argc - 1));
  if (!line) {
    std::cerr << "tobrin-devservice: " << line.error() << "\n\n"
              << tobrin::devservice::usage_text();
    // Exit status 2 marks a bad command line, 1 a service that could not start.
    return 2;
  }
  if (line->help) {
    std::cout << tobrin::devservice::usage_text();
    return 0;
  }
  // Stop on SIGINT or SIGTERM, waited for below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the service starts: threads inherit the signal mask, and a signal left
  // unblocked in one of them could end the process instead of waiting for sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Static, so that the lambda can use it without a capture; the lock keeps lines from different
  // threads whole.
  static std::mutex log_mutex;
  if (!line->quiet) {
    line->service.log = [](std::string_view text) {
      const std::scoped_lock lock(log_mutex);
      std::cerr << text << '\n';
    };
  }
  tobrin::devservice::DevService service(line->service);
  const auto port = service.start();
  if (!port) {
    std::cerr << "tobrin-devservice: " << port.error() << '\n';
    return 1;
  }
  const auto ready_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "tobrin-devservice listening on %s (WordNet: %s; test controls: %s; ready in %.1f ms)\n",
      service.origin().c_str(), service.has_wordnet() ? "yes" : "no",
      line->service.test_controls ? "on" : "off", ready_ms);
  // Output to a pipe is usually buffered, so without the flush a program waiting for this line
  // might not see it.
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  service.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return run(argc, argv);
}
