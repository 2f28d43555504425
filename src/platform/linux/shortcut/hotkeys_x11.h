// The global hotkey facility on X11, through keybinder (passive key grabs on
// the root window). Registration and delivery happen on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/ports/hotkeys.h"
#include "core/util/thread_checker.h"

namespace tobrin::platform {

class X11Hotkeys final : public ports::Hotkeys {
 public:
  // gtk_init() must have run.
  X11Hotkeys();
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;
  X11Hotkeys(X11Hotkeys&&) = delete;
  X11Hotkeys& operator=(X11Hotkeys&&) = delete;

  void set_handler(ports::HotkeyHandler handler) override;
  // Answers in the call: "taken" for keys X11 cannot grab or another
  // client holds.
  void register_shortcut(std::string_view accelerator, ports::RegistrationDone done) override;
  bool unregister_shortcut(std::string_view accelerator) override;
  // "x11"; held while any grab is.
  ports::ShortcutSetup setup() override;

  // The X server time of the last press, for presenting the card with it.
  std::optional<std::uint32_t> last_press_time() const;

 private:
  struct Binding;
  bool grab(std::string_view accelerator);
  static void on_key(const char* keystring, void* data);

  ports::HotkeyHandler handler_;
  // By keystring: two spellings of one combination share one grab.
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
  std::atomic<std::uint32_t> last_press_time_{0};
  util::ThreadChecker main_thread_;
};

}  // namespace tobrin::platform
