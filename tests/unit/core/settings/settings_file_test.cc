/*
 * Checks how settings are loaded, saved and changed on a real file system, in a temporary folder
 * for each test. load_settings always yields usable settings and tells through created whether a
 * file could be read. save_settings goes through settings.json.tmp beside the target, and
 * update_settings changes the guarded record in memory before it saves. Failures are provoked by
 * putting a file or folder in the way.
 */
#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/settings/settings_json.h"
#include "core/settings/update_settings.h"

namespace tobrin::settings {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("tobrin-settings-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run may bear the same name.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Neither parent folder exists yet, so the first save has to create both.
    path_ = root_ / "app.tobrin.desktop" / "nested" / "settings.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& bytes) {
    fs::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
  fs::path path_;
};

TEST_F(SettingsFile, FirstStartGivesDefaultsAndTheSaveCreatesTheFolders) {
  const LoadedSettings loaded = load_settings(path_);
  EXPECT_TRUE(loaded.created);
  EXPECT_EQ(loaded.settings.device_id.size(), 36U);

  ASSERT_TRUE(save_settings(path_, loaded.settings).has_value());
  EXPECT_EQ(read(), serialize_settings(loaded.settings));
  EXPECT_FALSE(fs::exists(path_.parent_path() / "settings.json.tmp"));

  const LoadedSettings again = load_settings(path_);
  EXPECT_FALSE(again.created);
  // The device id is part of this comparison: the second load must read the saved one instead of
  // making another.
  EXPECT_EQ(again.settings, loaded.settings);
}

TEST_F(SettingsFile, UnreadableOrNonUtf8FileCountsAsMissing) {
  // The byte \xFF never occurs in UTF-8.
  write("{\"shortcut\": \"Alt+\xFF\"}");
  EXPECT_TRUE(load_settings(path_).created);

  fs::remove(path_);
  fs::create_directories(path_);  // a folder where the file should be
  EXPECT_TRUE(load_settings(path_).created);
}

TEST_F(SettingsFile, InvalidDocumentGivesDefaultsAndLeavesTheFile) {
  const std::string kept = R"("notebookId": "KEEP", "shortcut": "Alt+K")";
  // Left without its closing brace, so that the cases below can append addedAt and close it.
  const std::string recent = R"({"id": "a", "headword": "b", "notebookId": "c", "userId": "d")";
  // A recent entry that lacks members, a byte order mark, a negative time and a fractional time.
  // Each time, valid members stand beside the fault, yet the document is rejected whole and they
  // are not used.
  for (const std::string& bytes : {
           "{\"recent\": [{\"id\": \"a\"}], " + kept + "}",
           "\xEF\xBB\xBF{" + kept + "}",
           "{" + kept + ", \"recent\": [" + recent + ", \"addedAt\": -1765800000000}]}",
           "{" + kept + ", \"recent\": [" + recent + ", \"addedAt\": 1765800000000.5}]}",
       }) {
    SCOPED_TRACE(bytes);
    write(bytes);
    const LoadedSettings loaded = load_settings(path_);
    // False although defaults are returned: a file was there, which is how an invalid document
    // differs from a missing one.
    EXPECT_FALSE(loaded.created);
    EXPECT_EQ(loaded.settings.notebook_id, std::nullopt);
    EXPECT_EQ(loaded.settings.shortcut, default_shortcut);
    EXPECT_EQ(read(), bytes);
  }
}

TEST_F(SettingsFile, SaveReplacesAStaleTemporaryFile) {
  write("{}");
  std::ofstream(path_.parent_path() / "settings.json.tmp") << "left by a crash";
  Settings s = default_settings();
  ASSERT_TRUE(save_settings(path_, s).has_value());
  EXPECT_FALSE(fs::exists(path_.parent_path() / "settings.json.tmp"));
  EXPECT_EQ(load_settings(path_).settings, s);
}

// Failures are made with files in the way rather than permissions, which
// root ignores.
TEST_F(SettingsFile, SaveReportsTheSystemErrorWhenTheFolderCannotBeMade) {
  std::ofstream(root_ / "app.tobrin.desktop") << "a file, not a folder";
  const auto saved = save_settings(path_, default_settings());
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("Not a directory"), std::string::npos) << saved.error();
}

TEST_F(SettingsFile, FailedChangeKeepsTheValueInMemoryAndTheOldFile) {
  Settings initial = default_settings();
  ASSERT_TRUE(save_settings(path_, initial).has_value());
  const std::string old_bytes = read();
  // A folder cannot be opened for writing, so the save fails before it reaches settings.json.
  fs::create_directories(path_.parent_path() / "settings.json.tmp");  // blocks the write

  Guarded<Settings> current(initial);
  const auto result =
      update_settings(current, path_, [](Settings& s) { s.shortcut = "Alt+Shift+J"; });
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("Is a directory"), std::string::npos) << result.error();
  EXPECT_EQ(current.snapshot()->shortcut, "Alt+Shift+J");
  EXPECT_EQ(read(), old_bytes);

  fs::remove(path_.parent_path() / "settings.json.tmp");
  // This change sets another member, but the whole record is written, so the shortcut from the
  // failed attempt reaches the disk as well.
  const auto retried =
      update_settings(current, path_, [](Settings& s) { s.start_on_login = false; });
  ASSERT_TRUE(retried.has_value());
  const Settings on_disk = load_settings(path_).settings;
  EXPECT_EQ(on_disk.shortcut, "Alt+Shift+J");
  EXPECT_FALSE(on_disk.start_on_login);
}

TEST_F(SettingsFile, UpdateAnswersTheSavedRecord) {
  Guarded<Settings> current(default_settings());
  const auto result = update_settings(
      current, path_, [](Settings& s) { s.notebook_id = "01HZX3K5M7N9P1Q3R5S7T9V1W3"; });
  ASSERT_TRUE(result.has_value());
  // The answer already contains the change, and the file below must hold the same record.
  EXPECT_EQ(result->notebook_id, "01HZX3K5M7N9P1Q3R5S7T9V1W3");
  EXPECT_EQ(load_settings(path_).settings, *result);
}

TEST_F(SettingsFile, PoisonedLockRefusesTheChangeAndWritesNothing) {
  Guarded<Settings> current(default_settings());
  try {
    // Declared inside the try block, so it is destroyed while the exception unwinds; that is what
    // poisons the lock.
    auto held = current.lock();
    held.value()->shortcut = "half written";
    throw std::runtime_error("failure while holding the lock");
  } catch (const std::runtime_error&) {
  }
  const auto result = update_settings(current, path_, [](Settings& s) { s.shortcut = "Alt+K"; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "settings lock");
  // The refusal comes before any file work, so not even the first save happened.
  EXPECT_FALSE(fs::exists(path_));
  // The poison stays: later attempts to lock are refused too.
  EXPECT_FALSE(current.lock().has_value());
}

}  // namespace
}  // namespace tobrin::settings
