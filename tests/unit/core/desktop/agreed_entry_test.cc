// The rules of a shortcut kept in the desktop's own settings once the user
// agrees: which changes reported there are the user's new keys.
#include "core/desktop/agreed_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tobrin::desktop {
namespace {

TEST(AgreedEntryTest, TheSetupFollowsTheEntrysPresence) {
  EXPECT_EQ(AgreedEntry::setup(false),
            (ports::ShortcutSetup{.mechanism = ports::ShortcutMechanism::desktop_settings,
                                  .instructions = std::nullopt,
                                  .needs_agreement = true,
                                  .agreed = false,
                                  .status = ports::ShortcutStatus::not_held,
                                  .desktop_name = {}}));
  const auto agreed = AgreedEntry::setup(true);
  EXPECT_TRUE(agreed.agreed);
  EXPECT_EQ(agreed.status, ports::ShortcutStatus::held);
  // Nothing is written before the user agrees.
  EXPECT_FALSE(AgreedEntry::writes_on_registration(false));
  EXPECT_TRUE(AgreedEntry::writes_on_registration(true));
}

TEST(AgreedEntryTest, OnlyTheUsersOwnNewKeysAreFollowed) {
  const struct {
    const char* name;
    bool present;
    bool own_write;
    const char* keys;
    std::optional<std::string> accelerator;
    EntryChangeKind kind;
  } cases[] = {
      {"new keys", true, false, "<Alt>j", "Alt+J", EntryChangeKind::new_keys},
      {"the keys held already", true, false, "<Alt>k", "Alt+K", EntryChangeKind::ignored},
      {"the program's own write", true, true, "<Alt>j", "Alt+J", EntryChangeKind::ignored},
      {"not agreed to", false, false, "<Alt>j", "Alt+J", EntryChangeKind::ignored},
      {"turned off there", true, false, "", std::nullopt, EntryChangeKind::ignored},
      {"keys the window cannot show", true, false, "<Control>comma", std::nullopt,
       EntryChangeKind::unreadable},
      {"unreadable, not agreed to", false, false, "<Control>comma", std::nullopt,
       EntryChangeKind::ignored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgreedEntry entry;
    entry.registered("Alt+K");
    if (c.own_write) {
      entry.begin_write();
    }
    const auto change = entry.changed(c.present, c.keys, c.accelerator);
    EXPECT_EQ(change.kind, c.kind);
    const bool followed = c.kind == EntryChangeKind::new_keys;
    EXPECT_EQ(change.accelerator, followed ? *c.accelerator : "");
    EXPECT_EQ(entry.current(), followed ? *c.accelerator : "Alt+K");
  }
}

// Keys reported twice, and keys the user gives back after the program's own
// write ended, are told apart from the write itself.
TEST(AgreedEntryTest, ASecondReportOfTheSameKeysIsNoChange) {
  AgreedEntry entry;
  entry.registered("Alt+K");
  entry.begin_write();
  EXPECT_EQ(entry.changed(true, "<Alt>l", "Alt+L").kind, EntryChangeKind::ignored);
  entry.end_write();
  EXPECT_EQ(entry.changed(true, "<Alt>j", "Alt+J").kind, EntryChangeKind::new_keys);
  EXPECT_EQ(entry.changed(true, "<Alt>j", "Alt+J").kind, EntryChangeKind::ignored);
  // The old keys released after the new ones: the entry keeps the new.
  entry.unregistered("Alt+K");
  EXPECT_EQ(entry.current(), "Alt+J");
  entry.unregistered("Alt+J");
  EXPECT_EQ(entry.current(), "");
}

}  // namespace
}  // namespace tobrin::desktop
