// A real application from Debian with the word selected in it, started by
// bench/card/real_app.py (which shares the end-to-end suite's table of
// applications) and kept until this object goes.
#pragma once

#include <glib.h>

#include <chrono>
#include <optional>
#include <string>

namespace tobrin::bench {

class RealAppProcess {
 public:
  struct Ready {
    unsigned long window = 0;
    std::string via;  // the capture path the application gives
  };

  explicit RealAppProcess(const std::string& label);
  ~RealAppProcess();
  RealAppProcess(const RealAppProcess&) = delete;
  RealAppProcess& operator=(const RealAppProcess&) = delete;

  // Runs the main loop until the helper reports; the failure's text when it
  // could not start the application or select the word.
  std::optional<Ready> wait_ready(std::chrono::milliseconds limit, std::string& failure);

 private:
  GPid pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::string line_;
};

}  // namespace tobrin::bench
