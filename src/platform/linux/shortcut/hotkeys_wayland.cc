/*
 * Keeps a shortcut in step with the desktop's own configuration instead of grabbing keys. A
 * registration is translated to GNOME's form, written to the GNOME entry if that mechanism is in
 * use and the entry is present, and remembered in current_, from which setup() builds its
 * instructions for sway. The other way round, a change of the entry arrives in on_gnome_binding(),
 * which updates current_ and tells the change handler. mutex_ guards current_, writing_ and
 * change_handler_, and the callbacks run after it is released.
 */
#include "platform/linux/shortcut/hotkeys_wayland.h"

#include <glib.h>

#include <utility>

#include "core/util/log.h"

namespace tobrin::platform {

using desktop::ShortcutMechanism;

namespace {

// Marks the entry's changes while it runs as the program's own.
class Writing {
 public:
  // Created with mutex_ held. The end of the scope sets the flag to false rather than to its
  // former value, so two of these must not be nested.
  explicit Writing(bool& flag) : flag_(flag) { flag_ = true; }
  ~Writing() { flag_ = false; }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
  Writing(Writing&&) = delete;
  Writing& operator=(Writing&&) = delete;

 private:
  bool& flag_;
};

}  // namespace

WaylandHotkeys::WaylandHotkeys(ShortcutMechanism mechanism, std::string capture_command,
                               std::unique_ptr<GnomeCustomShortcut> gnome)
    : mechanism_(mechanism),
      capture_command_(std::move(capture_command)),
      gnome_(std::move(gnome)) {}

void WaylandHotkeys::set_handler(ports::HotkeyHandler /*handler*/) {
  // The desktop starts the capture through a launch, never a key event.
}

// The translation to GNOME's form is the validity test under each mechanism, so on sway too a
// string without such a form is answered with "taken" and current_ keeps its value.
void WaylandHotkeys::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  const auto binding = desktop::gnome_binding(accelerator);
  if (!binding) {
    done(ports::Registration::taken);
    return;
  }
  // Stays true where there is nothing to write: another mechanism, or a GNOME entry the user has
  // not agreed to. The combination is then just remembered and reported as registered.
  bool written = true;
  {
    const std::lock_guard lock(mutex_);
    // write() would add a missing entry to GNOME's list, so present() is asked first: adding it is
    // left to answer_desktop_shortcut().
    if (mechanism_ == ShortcutMechanism::gnome_custom && gnome_ && gnome_->present()) {
      const Writing writing(writing_);
      if (auto wrote = gnome_->write(*binding, capture_command_); !wrote) {
        util::log_failure(util::LogArea::shortcut, wrote.error());
        written = false;
      }
    }
    // After a refused write current_ still names the former combination.
    if (written) {
      current_ = accelerator;
    }
  }
  done(written ? ports::Registration::registered : ports::Registration::unavailable);
}

// Returns true for an unknown accelerator too. If B was registered after A, unregistering A finds
// current_ at B and leaves it there.
bool WaylandHotkeys::unregister_shortcut(std::string_view accelerator) {
  const std::lock_guard lock(mutex_);
  // GNOME's entry already holds the new combination, or stays for the next.
  if (current_ == accelerator) {
    current_.clear();
  }
  return true;
}

ports::ShortcutSetup WaylandHotkeys::setup() {
  const std::lock_guard lock(mutex_);
  // The status starts as held, which stands for the mechanisms that the switch passes over.
  ports::ShortcutSetup setup{.mechanism = std::string(desktop::mechanism_name(mechanism_)),
                             .instructions = std::nullopt,
                             .needs_agreement = false,
                             .agreed = false,
                             .status = ports::ShortcutStatus::held};
  switch (mechanism_) {
    case ShortcutMechanism::compositor:
      setup.instructions = desktop::sway_binding(current_, capture_command_);
      setup.status = ports::ShortcutStatus::unknown;
      break;
    case ShortcutMechanism::gnome_custom:
      setup.needs_agreement = true;
      // Agreement is not stored here but read from GNOME's list at each call, so an entry deleted
      // in GNOME's settings counts as not agreed.
      setup.agreed = gnome_ && gnome_->present();
      setup.status = setup.agreed ? ports::ShortcutStatus::held : ports::ShortcutStatus::not_held;
      break;
    case ShortcutMechanism::manual:
      setup.instructions = capture_command_;
      setup.status = ports::ShortcutStatus::unknown;
      break;
    case ShortcutMechanism::x11_grab:
    case ShortcutMechanism::portal:
    case ShortcutMechanism::kglobalaccel:
      break;
  }
  return setup;
}

bool WaylandHotkeys::answer_desktop_shortcut(std::string_view accelerator, bool agreed) {
  if (mechanism_ != ShortcutMechanism::gnome_custom || !gnome_) {
    return false;
  }
  const std::lock_guard lock(mutex_);
  // Covers both answers: remove() resets the binding, which the watcher reports just as it does a
  // write.
  const Writing writing(writing_);
  if (!agreed) {
    if (auto removed = gnome_->remove(); !removed) {
      util::log_failure(util::LogArea::shortcut, removed.error());
      return false;
    }
    return true;
  }
  const auto binding = desktop::gnome_binding(accelerator);
  if (!binding) {
    return false;
  }
  if (auto written = gnome_->write(*binding, capture_command_); !written) {
    util::log_failure(util::LogArea::shortcut, written.error());
    return false;
  }
  return true;
}

// A later call just replaces change_handler_. watch() keeps its first callback, and that one looks
// the handler up again at each change.
void WaylandHotkeys::set_desktop_change_handler(ports::DesktopChangeHandler handler) {
  if (mechanism_ != ShortcutMechanism::gnome_custom || !gnome_) {
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    change_handler_ = std::move(handler);
  }
  gnome_->watch([this](const std::string& binding) { on_gnome_binding(binding); });
}

std::optional<std::string> WaylandHotkeys::desktop_shortcut() {
  // binding() reads the entry whether or not it is listed, so the list is checked first.
  if (mechanism_ != ShortcutMechanism::gnome_custom || !gnome_ || !gnome_->present()) {
    return std::nullopt;
  }
  return desktop::accelerator_from_gnome(gnome_->binding());
}

void WaylandHotkeys::on_gnome_binding(const std::string& binding) {
  ports::DesktopChangeHandler handler;
  std::string accelerator;
  {
    // A report on another thread waits here until a running write is over and then finds writing_
    // false. After a registration the comparison with current_ stops it, if the keys read back as
    // the same string.
    const std::lock_guard lock(mutex_);
    // Our own writes, and an entry the user has not agreed to (or removed
    // in GNOME's settings), are not the user's choice of keys.
    if (writing_ || !change_handler_ || !gnome_->present()) {
      return;
    }
    const auto read = desktop::accelerator_from_gnome(binding);
    if (!read) {
      if (binding.empty()) {
        return;  // the user turned the shortcut off there
      }
      util::log_failure(util::LogArea::shortcut,
                        "GNOME's shortcut has keys the settings window cannot show");
      return;
    }
    if (*read == current_) {
      return;
    }
    // Set before the handler runs: with A current, a change to B calls the handler once, and a
    // second report of B ends at the comparison above.
    current_ = *read;
    accelerator = *read;
    handler = change_handler_;
  }
  handler(accelerator);
}

// "/opt/run" gives `/opt/run --capture`, while "/opt/my run" contains a space and gives `'/opt/my
// run' --capture`.
std::string capture_command_line(const std::string& path) {
  const bool plain = path.find_first_of(" \t\n'\"\\$`;&|<>()*?[]#~%") == std::string::npos;
  std::string quoted = plain ? path : std::string();
  if (!plain) {
    // GLib puts the path in single quotes and escapes those inside it. The result is a new string
    // that g_free() must release.
    gchar* text = g_shell_quote(path.c_str());
    quoted = text;
    g_free(text);
  }
  return quoted + " --capture";
}

}  // namespace tobrin::platform
