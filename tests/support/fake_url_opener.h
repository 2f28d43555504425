// A URL opener for tests: records the addresses it is asked to open, so a
// test can play the browser, and can be told to fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/url_opener.h"

namespace tobrin::testing {

class RecordingUrlOpener final : public ports::UrlOpener {
 public:
  tl::expected<void, std::string> open_url(std::string_view url) override {
    {
      std::lock_guard held(mutex_);
      urls_.emplace_back(url);
      if (fail_) {
        return tl::unexpected(std::string("the browser could not be started"));
      }
    }
    opened_.notify_all();
    return {};
  }

  void fail(bool failing) {
    std::lock_guard held(mutex_);
    fail_ = failing;
  }

  std::vector<std::string> urls() const {
    std::lock_guard held(mutex_);
    return urls_;
  }

  // The address of the index-th open (from 0), once it has been asked for;
  // nullopt when that does not happen within `limit`.
  std::optional<std::string> wait_for_url(
      std::size_t index, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock held(mutex_);
    if (!opened_.wait_for(held, limit, [&] { return urls_.size() > index; })) {
      return std::nullopt;
    }
    return urls_[index];
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::vector<std::string> urls_;
  bool fail_ = false;
};

}  // namespace tobrin::testing
