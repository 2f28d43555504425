// tobrin-harness: see docs/harness.md.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "harness.h"

namespace {

using tobrin::harness::Harness;
using tobrin::harness::LineOutput;
using tobrin::harness::MainQueue;
using tobrin::harness::Options;

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "tobrin-harness: " << problem
            << "\nusage: tobrin-harness --config-dir DIR [--api-origin URL] [--app-origin URL]"
               " [--poll-ms N] [--connect-limit-s N]\n";
  std::exit(2);  // NOLINT(concurrency-mt-unsafe): at start, before any thread
}

Options parse_options(int argc, char** argv) {
  Options options;
  options.config = tobrin::desktop::AppConfig::from_build();
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      usage("missing value for " + std::string(flag));
    }
    const std::string value = argv[++i];
    try {
      if (flag == "--config-dir") {
        options.config_dir = value;
      } else if (flag == "--api-origin") {
        options.config.api_origin = value;
      } else if (flag == "--app-origin") {
        options.config.app_origin = value;
      } else if (flag == "--poll-ms") {
        options.config.poll_interval = std::chrono::milliseconds(std::stoll(value));
      } else if (flag == "--connect-limit-s") {
        options.config.connect_limit = std::chrono::seconds(std::stoll(value));
      } else {
        usage("unknown flag " + std::string(flag));
      }
    } catch (const std::logic_error&) {
      usage("bad number for " + std::string(flag));
    }
  }
  if (options.config_dir.empty()) {
    usage("--config-dir is required");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  LineOutput out;
  MainQueue main_queue;
  auto harness = std::make_unique<Harness>(std::move(options), out, main_queue);

  // stdin is read on its own thread; every line becomes a task of the main
  // queue, so lines, presentations and window work run in one order.
  auto input_done = std::make_shared<std::atomic<bool>>(false);
  std::thread reader([&main_queue, &harness, input_done] {
    std::string line;
    while (std::getline(std::cin, line)) {
      main_queue.post([&harness, line] { harness->handle_line(line); });
    }
    main_queue.post([input_done] { *input_done = true; });
  });
  reader.detach();

  for (;;) {
    if (auto task = main_queue.next(std::chrono::milliseconds(20))) {
      (*task)();
    }
    if (harness->exit_requested() || *input_done) {
      if (harness->exit_requested()) {
        harness->end_background_work();
      }
      // Let the running commands and captures finish, with their main-thread
      // work, then end.
      while (!(harness->idle() && main_queue.empty())) {
        if (auto task = main_queue.next(std::chrono::milliseconds(20))) {
          (*task)();
        }
      }
      break;
    }
  }
  const int status = harness->exit_requested().value_or(0);
  harness.reset();
  std::fflush(stdout);
  // The reader may still wait on stdin after a quit; end without joining it.
  std::_Exit(status);
}
