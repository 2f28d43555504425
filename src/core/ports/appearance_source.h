// Where the system keeps the user's choice of a light or a dark style.
// Which of the system's sources decides is the platform's business; the core
// follows the answer (desktop::AppearanceFollower).
#pragma once

#include <functional>

namespace tobrin::ports {

enum class ColorScheme { light, dark };

class AppearanceSource {
 public:
  virtual ~AppearanceSource() = default;
  // The style the system asks for now (main thread).
  virtual ColorScheme read() const = 0;
  // `changed` runs on the main thread whenever the answer may have changed.
  virtual void set_change_handler(std::function<void()> changed) = 0;
};

}  // namespace tobrin::ports
