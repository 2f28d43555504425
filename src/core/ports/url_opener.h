#pragma once

#include <tl/expected.hpp>

#include <string>
#include <string_view>

namespace tobrin::ports {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `url` with the desktop's default handler (a browser for http).
  // The error is a message fit to pass on as a command's rejection.
  virtual tl::expected<void, std::string> open_url(std::string_view url) = 0;
};

}  // namespace tobrin::ports
