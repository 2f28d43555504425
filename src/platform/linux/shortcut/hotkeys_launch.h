// The shortcut where the desktop runs `<program> --capture` on the key press
// and no key event ever reaches the program: a line for sway's
// configuration, or the desktop's keyboard settings by hand. The settings
// window shows the user what to bind.
#pragma once

#include <mutex>
#include <string>

#include "core/ports/hotkeys.h"

namespace tobrin::platform {

class LaunchHotkeys final : public ports::Hotkeys {
 public:
  // `mechanism`: compositor_config or by_hand; `capture_command`: the
  // command line the desktop runs.
  LaunchHotkeys(ports::ShortcutMechanism mechanism, std::string capture_command);

  void set_handler(ports::HotkeyHandler handler) override;
  // Answers in the call: "taken" for a string no desktop form exists for.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  ports::ShortcutSetup setup() override;

 private:
  const ports::ShortcutMechanism mechanism_;
  const std::string capture_command_;
  std::mutex mutex_;
  std::string current_;
};

// `path` --capture, the path quoted for a shell when it needs it.
std::string capture_command_line(const std::string& path);

}  // namespace tobrin::platform
