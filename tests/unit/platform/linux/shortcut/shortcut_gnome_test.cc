// GNOME's custom shortcut written through GSettings into a private keyfile
// backend with GNOME's own schema (Debian's gnome-settings-daemon-common),
// and the Wayland hotkeys that write it only once the user agrees.
#include "platform/linux/shortcut/shortcut_gnome.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/linux/shortcut/hotkeys_gnome.h"
#include "platform/linux/shortcut/hotkeys_launch.h"
#include "support/registration.h"

namespace tobrin::platform {
namespace {

constexpr const char* media_keys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* other_entry =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

class GnomeShortcutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before GSettings picks its backend, once for the process.
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("tobrin-gsettings-" + std::to_string(getpid())));
    std::filesystem::create_directories(*folder_);
    setenv("XDG_CONFIG_HOME", folder_->c_str(), 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }

  void SetUp() override {
    ASSERT_TRUE(shortcut_.available()) << "GNOME's media-keys schema is not installed";
    // The user's own custom shortcut is there before ours.
    GSettings* settings = g_settings_new(media_keys);
    const gchar* list[] = {other_entry, nullptr};
    g_settings_set_strv(settings, "custom-keybindings", list);
    g_settings_sync();
    g_object_unref(settings);
  }

  static std::vector<std::string> listed() {
    GSettings* settings = g_settings_new(media_keys);
    gchar** paths = g_settings_get_strv(settings, "custom-keybindings");
    std::vector<std::string> list;
    for (gchar** p = paths; *p != nullptr; ++p) {
      list.emplace_back(*p);
    }
    g_strfreev(paths);
    g_object_unref(settings);
    return list;
  }

  // What the backend wrote to disk, which GNOME's daemon would read.
  static std::string stored() {
    std::ifstream in(*folder_ / "glib-2.0" / "settings" / "keyfile");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static std::filesystem::path* folder_;
  GnomeCustomShortcut shortcut_{"app.tobrin.desktop", "Tobrin: add the selected word"};
};

std::filesystem::path* GnomeShortcutTest::folder_ = nullptr;

TEST_F(GnomeShortcutTest, WriteAddsOneEntryBesideTheUsersAndRemoveTakesOnlyIt) {
  (void)shortcut_.remove();
  EXPECT_FALSE(shortcut_.present());
  EXPECT_EQ(shortcut_.path(),
            "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/app-tobrin-desktop/");

  ASSERT_TRUE(shortcut_.write("<Control><Shift>l", "/usr/bin/tobrin --capture"));
  ASSERT_TRUE(shortcut_.write("<Alt>k", "/usr/bin/tobrin --capture"));  // a change, not a copy
  EXPECT_TRUE(shortcut_.present());
  EXPECT_EQ(listed(), (std::vector<std::string>{other_entry, shortcut_.path()}));
  const std::string file = stored();
  EXPECT_NE(file.find("[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
                      "app-tobrin-desktop]"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("binding='<Alt>k'"), std::string::npos) << file;
  EXPECT_NE(file.find("command='/usr/bin/tobrin --capture'"), std::string::npos) << file;
  EXPECT_NE(file.find("name='Tobrin: add the selected word'"), std::string::npos) << file;

  ASSERT_TRUE(shortcut_.remove());
  EXPECT_FALSE(shortcut_.present());
  EXPECT_EQ(listed(), (std::vector<std::string>{other_entry}));
  EXPECT_EQ(stored().find("<Alt>k"), std::string::npos);
}

TEST_F(GnomeShortcutTest, GnomeHotkeysWriteOnlyOnceAgreedAndFollowChanges) {
  (void)shortcut_.remove();
  GnomeHotkeys hotkeys("/usr/bin/tobrin --capture",
                       std::make_unique<GnomeCustomShortcut>("app.tobrin.desktop", "Tobrin"));
  // The saved combination at start-up: nothing is written without consent.
  ASSERT_TRUE(testing::registers(hotkeys, "CommandOrControl+Shift+L"));
  EXPECT_EQ(listed(), (std::vector<std::string>{other_entry}));
  EXPECT_EQ(hotkeys.setup(),
            (ports::ShortcutSetup{.mechanism = ports::ShortcutMechanism::desktop_settings,
                                  .instructions = std::nullopt,
                                  .needs_agreement = true,
                                  .agreed = false,
                                  .status = ports::ShortcutStatus::not_held,
                                  .desktop_name = "GNOME"}));

  ASSERT_TRUE(testing::answers(hotkeys, "CommandOrControl+Shift+L", true));
  EXPECT_TRUE(hotkeys.setup().agreed);
  EXPECT_EQ(hotkeys.setup().status, ports::ShortcutStatus::held);
  EXPECT_NE(stored().find("binding='<Control><Shift>l'"), std::string::npos);

  // A change in the settings window: the new one first, then the old one
  // released, and GNOME's entry holds the new one.
  ASSERT_TRUE(testing::registers(hotkeys, "Alt+K"));
  ASSERT_TRUE(hotkeys.unregister_shortcut("CommandOrControl+Shift+L"));
  EXPECT_TRUE(shortcut_.present());
  EXPECT_NE(stored().find("binding='<Alt>k'"), std::string::npos);
  EXPECT_FALSE(testing::registers(hotkeys, "Hyper+K"));

  ASSERT_TRUE(testing::answers(hotkeys, "Alt+K", false));
  EXPECT_FALSE(hotkeys.setup().agreed);
  EXPECT_EQ(listed(), (std::vector<std::string>{other_entry}));
  // Declined: a later change writes nothing.
  ASSERT_TRUE(testing::registers(hotkeys, "Alt+J"));
  EXPECT_EQ(stored().find("<Alt>j"), std::string::npos);
}

// GNOME's keyboard settings editing the entry's keys.
void set_binding_in_gnome(const std::string& path, const char* binding) {
  GSettings* entry = g_settings_new_with_path(
      "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path.c_str());
  g_settings_set_string(entry, "binding", binding);
  g_settings_sync();
  g_object_unref(entry);
  // What GSettings reports of it is handled before the next step.
  while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
  }
}

// Runs the main context until `done` holds (GSettings reports changes there).
bool wait_for(const std::function<bool()>& done) {
  for (int round = 0; round < 2000 && !done(); ++round) {
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
    g_usleep(5000);
  }
  return done();
}

TEST_F(GnomeShortcutTest, KeysTheUserGivesTheEntryInGnomeComeBackAsTheCombination) {
  (void)shortcut_.remove();
  GnomeHotkeys hotkeys("/usr/bin/tobrin --capture",
                       std::make_unique<GnomeCustomShortcut>("app.tobrin.desktop", "Tobrin"));
  std::vector<std::string> followed;
  hotkeys.set_change_handler(
      [&](const std::string& accelerator) { followed.push_back(accelerator); });
  ASSERT_TRUE(testing::registers(hotkeys, "CommandOrControl+Shift+L"));

  // Before the user agrees the entry is not in GNOME's list: not ours to follow.
  set_binding_in_gnome(shortcut_.path(), "<Super>j");
  ASSERT_TRUE(testing::answers(hotkeys, "CommandOrControl+Shift+L", true));
  // The program's own writes are no choice of the user's.
  ASSERT_TRUE(testing::registers(hotkeys, "Alt+K"));
  ASSERT_TRUE(hotkeys.unregister_shortcut("CommandOrControl+Shift+L"));
  // Keys the settings window cannot make are left in GNOME alone.
  set_binding_in_gnome(shortcut_.path(), "<Control>comma");
  // GNOME's settings write <Primary> for Ctrl.
  set_binding_in_gnome(shortcut_.path(), "<Primary><Alt>d");
  ASSERT_TRUE(wait_for([&] { return !followed.empty(); }));
  EXPECT_EQ(followed, std::vector<std::string>{"CommandOrControl+Alt+D"});

  // A later change in the settings window writes the entry as before.
  ASSERT_TRUE(testing::registers(hotkeys, "Alt+J"));
  ASSERT_TRUE(hotkeys.unregister_shortcut("CommandOrControl+Alt+D"));
  EXPECT_NE(stored().find("binding='<Alt>j'"), std::string::npos);
  ASSERT_TRUE(testing::answers(hotkeys, "Alt+J", false));
  set_binding_in_gnome(shortcut_.path(), "<Super>m");  // removed: no longer followed
  ASSERT_TRUE(testing::answers(hotkeys, "Alt+J", true));
  set_binding_in_gnome(shortcut_.path(), "<Super>n");
  ASSERT_TRUE(wait_for([&] { return followed.size() >= 2; }));
  EXPECT_EQ(followed, (std::vector<std::string>{"CommandOrControl+Alt+D", "Super+N"}));
}

// Keys the user gave the entry in GNOME while the program was not running:
// what a new start reads, before it registers anything.
TEST_F(GnomeShortcutTest, AStartReadsTheKeysTheEntryHasInGnome) {
  (void)shortcut_.remove();
  const auto started = [] {
    GnomeHotkeys hotkeys("/usr/bin/tobrin --capture",
                         std::make_unique<GnomeCustomShortcut>("app.tobrin.desktop", "Tobrin"));
    return hotkeys.keys();
  };
  // Not agreed to: the entry's keys are not the user's choice for us.
  set_binding_in_gnome(shortcut_.path(), "<Super>j");
  EXPECT_EQ(started(), std::nullopt);

  ASSERT_TRUE(shortcut_.write("<Control><Shift>l", "/usr/bin/tobrin --capture"));
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"<Primary><Alt>d", "CommandOrControl+Alt+D"},
      {"<Super>n", "Super+N"},
      {"<Control>comma", std::nullopt},  // keys the settings window cannot show
      {"", std::nullopt},                // turned off in GNOME
  };
  for (const auto& [binding, accelerator] : cases) {
    set_binding_in_gnome(shortcut_.path(), binding);
    EXPECT_EQ(started(), accelerator) << binding;
  }
}

TEST(LaunchHotkeysTest, TheSetupSaysWhatTheUserDoes) {
  LaunchHotkeys sway(ports::ShortcutMechanism::compositor_config, "/usr/bin/tobrin --capture");
  ASSERT_TRUE(testing::registers(sway, "CommandOrControl+Shift+L"));
  EXPECT_EQ(sway.setup(), (ports::ShortcutSetup{
                              .mechanism = ports::ShortcutMechanism::compositor_config,
                              .instructions = "bindsym Ctrl+Shift+l exec /usr/bin/tobrin --capture",
                              .needs_agreement = false,
                              .agreed = false,
                              .status = ports::ShortcutStatus::unknown,
                              .desktop_name = "sway"}));
  EXPECT_FALSE(testing::registers(sway, "Hyper+K"));

  LaunchHotkeys other(ports::ShortcutMechanism::by_hand, "/usr/bin/tobrin --capture");
  EXPECT_EQ(other.setup().mechanism, ports::ShortcutMechanism::by_hand);
  EXPECT_EQ(other.setup().instructions, "/usr/bin/tobrin --capture");
  EXPECT_EQ(other.setup().desktop_name, "");
}

TEST(LaunchHotkeysTest, CaptureCommandQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(capture_command_line("/usr/bin/tobrin"), "/usr/bin/tobrin --capture");
  EXPECT_EQ(capture_command_line("/home/a b/tobrin"), "'/home/a b/tobrin' --capture");
  EXPECT_EQ(capture_command_line("/opt/it's/tobrin"), "'/opt/it'\\''s/tobrin' --capture");
}

}  // namespace
}  // namespace tobrin::platform
