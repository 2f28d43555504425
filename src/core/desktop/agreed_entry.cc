/*
 * Separates the user's edits of the entry from the program's own writes and from repeats by
 * remembering the current combination.
 */
#include "core/desktop/agreed_entry.h"

namespace tobrin::desktop {

ports::ShortcutSetup AgreedEntry::setup(bool present) {
  return {.mechanism = ports::ShortcutMechanism::desktop_settings,
          .instructions = std::nullopt,
          .needs_agreement = true,
          .agreed = present,
          .status = present ? ports::ShortcutStatus::held : ports::ShortcutStatus::not_held,
          .desktop_name = {}};
}

// Releasing an old combination after a new one was registered must not clear the new one.
void AgreedEntry::unregistered(std::string_view accelerator) {
  if (current_ == accelerator) {
    current_.clear();
  }
}

EntryChange AgreedEntry::changed(bool present, std::string_view keys,
                                 const std::optional<std::string>& accelerator) {
  if (writing_ || !present) {
    return {};
  }
  if (!accelerator) {
    return {.kind = keys.empty() ? EntryChangeKind::ignored : EntryChangeKind::unreadable,
            .accelerator = {}};
  }
  if (*accelerator == current_) {
    return {};
  }
  // Remembered before it is reported, so the same keys reported again count as no change.
  current_ = *accelerator;
  return {.kind = EntryChangeKind::new_keys, .accelerator = *accelerator};
}

}  // namespace tobrin::desktop
