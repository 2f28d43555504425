/*
 * Keeps one entry in GNOME's settings in step with the program's combination, in both directions.
 * Registration and the user's answer go out through write_entry; edits reported by the entry's
 * watch come in through on_binding, where rule_ decides whether the change handler hears of them.
 * mutex_ guards rule_ and change_handler_, and the done callbacks run after this code's lock on it
 * ends.
 */
#include "platform/linux/shortcut/hotkeys_gnome.h"

#include <utility>

#include "core/util/log.h"
#include "platform/linux/rules/desktop_session.h"

namespace tobrin::platform {

GnomeHotkeys::GnomeHotkeys(std::string capture_command, std::unique_ptr<GnomeCustomShortcut> entry)
    : capture_command_(std::move(capture_command)), entry_(std::move(entry)) {}

void GnomeHotkeys::set_handler(ports::HotkeyHandler /*handler*/) {
  // GNOME starts the capture through a launch, never a key event.
}

bool GnomeHotkeys::write_entry(const std::optional<std::string>& binding) {
  // Callers hold mutex_. The mark ends before the result is checked, so a failed write does not
  // leave it set.
  rule_.begin_write();
  auto written = binding ? entry_->write(*binding, capture_command_) : entry_->remove();
  rule_.end_write();
  if (!written) {
    util::log_failure(util::LogArea::shortcut, written.error());
    return false;
  }
  return true;
}

void GnomeHotkeys::register_shortcut(std::string_view accelerator, ports::RegistrationDone done) {
  const auto binding = platform::gnome_binding(accelerator);
  if (!binding) {
    done(ports::Registration::taken);
    return;
  }
  bool written = true;
  {
    const std::lock_guard lock(mutex_);
    // When the rule wants no write, the combination still counts as registered; after a failed
    // write rule_ is not told of it.
    if (desktop::AgreedEntry::writes_on_registration(entry_->present())) {
      written = write_entry(binding);
    }
    if (written) {
      rule_.registered(accelerator);
    }
  }
  done(written ? ports::Registration::registered : ports::Registration::unavailable);
}

bool GnomeHotkeys::unregister_shortcut(std::string_view accelerator) {
  const std::lock_guard lock(mutex_);
  rule_.unregistered(accelerator);
  return true;
}

ports::ShortcutSetup GnomeHotkeys::setup() {
  const std::lock_guard lock(mutex_);
  ports::ShortcutSetup setup = desktop::AgreedEntry::setup(entry_->present());
  setup.desktop_name = "GNOME";
  return setup;
}

void GnomeHotkeys::answer(std::string_view accelerator, bool agreed, ports::AnswerDone done) {
  // Tells whether the settings took the change, not what the user chose: a refusal that removes
  // the entry gives true, agreement to keys GNOME cannot spell gives false.
  bool answered = false;
  {
    const std::lock_guard lock(mutex_);
    if (!agreed) {
      answered = write_entry(std::nullopt);
    } else if (const auto binding = platform::gnome_binding(accelerator)) {
      answered = write_entry(binding);
    }
  }
  done(answered);
}

void GnomeHotkeys::set_change_handler(ports::DesktopChangeHandler handler) {
  {
    const std::lock_guard lock(mutex_);
    change_handler_ = std::move(handler);
  }
  // on_binding drops reports while no handler is stored, so the handler goes in first.
  entry_->watch([this](const std::string& binding) { on_binding(binding); });
}

std::optional<std::string> GnomeHotkeys::keys() {
  if (!entry_->present()) {
    return std::nullopt;
  }
  return platform::accelerator_from_gnome(entry_->binding());
}

void GnomeHotkeys::on_binding(const std::string& binding) {
  ports::DesktopChangeHandler handler;
  desktop::EntryChange change;
  {
    const std::lock_guard lock(mutex_);
    if (!change_handler_) {
      return;
    }
    change = rule_.changed(entry_->present(), binding, platform::accelerator_from_gnome(binding));
    // Copied so that the call below works without this scope's lock, even if the member is
    // replaced meanwhile.
    handler = change_handler_;
  }
  switch (change.kind) {
    case desktop::EntryChangeKind::ignored:
      return;
    case desktop::EntryChangeKind::unreadable:
      util::log_failure(util::LogArea::shortcut,
                        "GNOME's shortcut has keys the settings window cannot show");
      return;
    case desktop::EntryChangeKind::new_keys:
      handler(change.accelerator);
      return;
  }
}

}  // namespace tobrin::platform
