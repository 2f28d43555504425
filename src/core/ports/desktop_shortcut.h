// A shortcut the desktop's own settings hold: written there only once the
// user agrees, and given other keys there by the user at any time. Where the
// desktop has no such entry, every call is answered as "nothing held".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tobrin::ports {

// The user gave the shortcut other keys in the desktop's settings: the new
// combination as an accelerator string.
using DesktopChangeHandler = std::function<void(const std::string& accelerator)>;
// Whether the user's answer was carried out.
using AnswerDone = std::function<void(bool done)>;

class DesktopShortcut {
 public:
  virtual ~DesktopShortcut() = default;
  // Installed once; runs on the main thread.
  virtual void set_change_handler(DesktopChangeHandler handler) = 0;
  // The keys the desktop's settings hold now, where they read as an
  // accelerator string: the user may have changed them while the program
  // was not running.
  virtual std::optional<std::string> keys() = 0;
  // The user's answer: write the entry for `accelerator` (agreed) or remove
  // it. Answers through `done` exactly once, on the main thread, in the call
  // or later; false when it failed or nothing asks for an answer.
  virtual void answer(std::string_view accelerator, bool agreed, AnswerDone done) = 0;
};

// Where the desktop holds no shortcut of its own.
class NoDesktopShortcut final : public DesktopShortcut {
 public:
  void set_change_handler(DesktopChangeHandler /*handler*/) override {}
  std::optional<std::string> keys() override { return std::nullopt; }
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  void answer(std::string_view /*accelerator*/, bool /*agreed*/, AnswerDone done) override {
    done(false);
  }
};

}  // namespace tobrin::ports
