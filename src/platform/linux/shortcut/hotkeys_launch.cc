/*
 * Remembers the combination and tells the settings window what to bind, without binding anything
 * itself. register_shortcut stores the accelerator that setup later turns into a sway line; under
 * the other mechanism setup hands out the bare command. "Registered" therefore means only that the
 * keys can be spelled, and setup gives the status as unknown.
 */
#include "platform/linux/shortcut/hotkeys_launch.h"

#include <glib.h>

#include <utility>

#include "platform/linux/rules/desktop_session.h"

namespace tobrin::platform {

LaunchHotkeys::LaunchHotkeys(ports::ShortcutMechanism mechanism, std::string capture_command)
    : mechanism_(mechanism), capture_command_(std::move(capture_command)) {}

void LaunchHotkeys::set_handler(ports::HotkeyHandler /*handler*/) {
  // The desktop starts the capture through a launch, never a key event.
}

void LaunchHotkeys::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  // GNOME's form is the narrowest of the desktops' forms: keys it cannot
  // spell no desktop can bind.
  if (!platform::gnome_binding(accelerator)) {
    done(ports::Registration::taken);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    current_ = accelerator;
  }
  done(ports::Registration::registered);
}

bool LaunchHotkeys::unregister_shortcut(std::string_view accelerator) {
  const std::lock_guard lock(mutex_);
  // Giving up an older combination after a newer one was registered must not clear the newer one;
  // the answer is true either way.
  if (current_ == accelerator) {
    current_.clear();
  }
  return true;
}

ports::ShortcutSetup LaunchHotkeys::setup() {
  const std::lock_guard lock(mutex_);
  return {.mechanism = mechanism_,
          .instructions = mechanism_ == ports::ShortcutMechanism::compositor_config
                              ? platform::sway_binding(current_, capture_command_)
                              : std::optional<std::string>(capture_command_),
          .needs_agreement = false,
          .agreed = false,
          .status = ports::ShortcutStatus::unknown,
          .desktop_name = mechanism_ == ports::ShortcutMechanism::compositor_config ? "sway" : ""};
}

std::string capture_command_line(const std::string& path) {
  // A path with none of these characters stays as it is; /opt/my app/x has a space and becomes
  // '/opt/my app/x' --capture.
  const bool plain = path.find_first_of(" \t\n'\"\\$`;&|<>()*?[]#~%") == std::string::npos;
  std::string quoted = plain ? path : std::string();
  if (!plain) {
    gchar* text = g_shell_quote(path.c_str());
    // Copied first, since g_shell_quote returns memory the caller must free.
    quoted = text;
    g_free(text);
  }
  return quoted + " --capture";
}

}  // namespace tobrin::platform
