#include "line_output.h"

#include <cstdio>
#include <string>

namespace tobrin::harness {

void LineOutput::write(const nlohmann::ordered_json& line) {
  // Invalid UTF-8 from a page or the service is replaced, never fatal.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  const std::lock_guard held(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace tobrin::harness
