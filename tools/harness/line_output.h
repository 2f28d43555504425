// One JSON object per line on stdout, whole lines only, from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>

namespace tobrin::harness {

class LineOutput {
 public:
  void write(const nlohmann::ordered_json& line);

 private:
  std::mutex mutex_;
};

}  // namespace tobrin::harness
