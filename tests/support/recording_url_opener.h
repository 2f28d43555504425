// A URL opener that records {"open":URL} and can be told to fail.
#pragma once

#include <atomic>
#include <string>

#include "core/ports/url_opener.h"
#include "support/recording_fake.h"

namespace tobrin::testing {

class RecordingUrlOpener final : public ports::UrlOpener, public RecordingFake {
 public:
  tl::expected<void, std::string> open_url(std::string_view url) override {
    record({{"open", std::string(url)}});
    if (fail_) {
      return tl::unexpected(std::string("no handler for the address"));
    }
    return {};
  }
  void fail(bool fail) { fail_ = fail; }

 private:
  std::atomic<bool> fail_{false};
};

}  // namespace tobrin::testing
