// Start at login: a per-user autostart entry for the running executable.
#pragma once

#include <tl/expected.hpp>

#include <string>

namespace tobrin::ports {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual tl::expected<void, std::string> set_login_item(bool enabled) = 0;
  virtual tl::expected<bool, std::string> login_item_enabled() = 0;
};

}  // namespace tobrin::ports
