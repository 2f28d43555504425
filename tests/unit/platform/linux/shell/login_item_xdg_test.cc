/*
 * Checks how the autostart entry that launches the program at login is written, read and removed,
 * on real files in a temporary folder. Two tests take the escaping functions alone; the fixture's
 * tests drive XdgLoginItem through set_login_item() and login_item_enabled() and then look at the
 * folder itself. The entry's file name comes from the application identifier, and the fourth
 * constructor argument marks a development build, which removes an entry but does not write one.
 */
#include "platform/linux/shell/login_item_xdg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so the comparison fails rather than the
// read.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LoginItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so pattern holds the real name afterwards. The
    // autostart folder under it is left uncreated: the first write has to make it.
    std::string pattern = (fs::temp_directory_path() / "tobrin-login-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    directory = root / "config" / "autostart";
    entry = directory / "app.example.Tool.desktop";
  }
  void TearDown() override { fs::remove_all(root); }

  const std::string app_id = "app.example.Tool";
  fs::path root;
  fs::path directory;
  fs::path entry;
};

// Two layers apply in turn. Quoting puts a backslash before a dollar sign, backtick, double quote
// or backslash, then the string layer doubles every backslash: a$b becomes a\$b and then a\\$b,
// and a single backslash ends as four. A percent sign is doubled because Exec reads it as the
// start of a field code.
TEST(DesktopEntryExec, QuotesAndEscapesThePath) {
  struct Case {
    const char* program;
    const char* exec;
  };
  for (const auto& [program, exec] : {
           Case{"/usr/bin/tobrin", R"("/usr/bin/tobrin")"},
           Case{"/opt/My Apps/tobrin", R"("/opt/My Apps/tobrin")"},
           Case{"/opt/a$b/tobrin", R"("/opt/a\\$b/tobrin")"},
           Case{"/opt/a`b`/tobrin", R"("/opt/a\\`b\\`/tobrin")"},
           Case{"/opt/say \"hi\"/tobrin", R"("/opt/say \\"hi\\"/tobrin")"},
           Case{"/opt/back\\slash/tobrin", R"("/opt/back\\\\slash/tobrin")"},
           Case{"/opt/100%/tobrin", R"("/opt/100%%/tobrin")"},
           Case{"/opt/new\nline/tobrin", R"("/opt/new\nline/tobrin")"},
           Case{"/opt/it's;&|<>~*?#()/tobrin", R"("/opt/it's;&|<>~*?#()/tobrin")"},
       }) {
    EXPECT_EQ(desktop_entry_exec(program), exec) << program;
  }
}

// Only the string layer: backslash, newline, tab and return are escaped, while quotes, $ and %
// stay as they are.
TEST(DesktopEntryString, EscapesWhatAStringValueCannotHold) {
  struct Case {
    const char* text;
    const char* value;
  };
  for (const auto& [text, value] : {
           Case{"/usr/bin/tobrin", "/usr/bin/tobrin"},
           Case{"/opt/My Apps/100%/tobrin", "/opt/My Apps/100%/tobrin"},
           Case{"/opt/back\\slash/tobrin", R"(/opt/back\\slash/tobrin)"},
           Case{"/opt/new\nline\ttab\rreturn", R"(/opt/new\nline\ttab\rreturn)"},
           Case{"/opt/\"quoted\"/$x", "/opt/\"quoted\"/$x"},
       }) {
    EXPECT_EQ(desktop_entry_string(text), value) << text;
  }
}

TEST_F(LoginItemTest, WritesReadsAndRemovesTheEntry) {
  XdgLoginItem item(directory, fs::path("/opt/My Apps/tobrin"), app_id, false);
  EXPECT_EQ(item.login_item_enabled(), false);
  ASSERT_TRUE(item.set_login_item(true));
  EXPECT_EQ(item.login_item_enabled(), true);
  // The same path is written both ways: TryExec is a plain string, Exec a quoted command.
  EXPECT_EQ(read_file(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tobrin\n"
            "Comment=Look up and keep words from any application\n"
            "TryExec=/opt/My Apps/tobrin\n"
            "Exec=\"/opt/My Apps/tobrin\"\n"
            "Icon=app.example.Tool\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_FALSE(fs::exists(directory / "app.example.Tool.desktop.tmp"));

  // Every start writes it again: a stale or hand-edited entry is replaced.
  std::ofstream(entry) << "[Desktop Entry]\nExec=/old/path\n";
  ASSERT_TRUE(item.set_login_item(true));
  EXPECT_NE(read_file(entry).find("Exec=\"/opt/My Apps/tobrin\"\n"), std::string::npos);

  ASSERT_TRUE(item.set_login_item(false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(item.login_item_enabled(), false);
  EXPECT_TRUE(item.set_login_item(false));  // nothing to remove is no failure
}

TEST_F(LoginItemTest, DevelopmentBuildNeverWritesButStillRemoves) {
  XdgLoginItem item(directory, fs::path("/usr/bin/tobrin"), app_id, true);
  // Success is reported though nothing is written, so callers need no special case.
  ASSERT_TRUE(item.set_login_item(true));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(item.login_item_enabled(), false);

  fs::create_directories(directory);
  std::ofstream(entry) << "[Desktop Entry]\n";
  // The file's presence is enough here; it has no Exec line at all.
  EXPECT_EQ(item.login_item_enabled(), true);
  ASSERT_TRUE(item.set_login_item(false));
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(LoginItemTest, AnotherIdentifierLeavesTheEntryAlone) {
  XdgLoginItem release(directory, fs::path("/usr/bin/tobrin"), app_id, false);
  XdgLoginItem devel(directory, fs::path("/src/build/tobrin"), app_id + ".Devel", true);
  ASSERT_TRUE(release.set_login_item(true));
  EXPECT_EQ(devel.login_item_enabled(), false);
  ASSERT_TRUE(devel.set_login_item(false));
  EXPECT_TRUE(fs::exists(entry));
  EXPECT_EQ(release.login_item_enabled(), true);
}

TEST_F(LoginItemTest, FailuresAreReported) {
  // The autostart "folder" is a file.
  fs::create_directories(directory.parent_path());
  std::ofstream(directory) << "not a folder";
  XdgLoginItem blocked(directory, fs::path("/usr/bin/tobrin"), app_id, false);
  EXPECT_FALSE(blocked.set_login_item(true));

  // Without a folder or a program path the object can still be built; the failure comes from
  // set_login_item().
  XdgLoginItem nowhere(std::nullopt, fs::path("/usr/bin/tobrin"), app_id, false);
  EXPECT_FALSE(nowhere.set_login_item(true));
  EXPECT_FALSE(nowhere.login_item_enabled());

  XdgLoginItem no_program(root / "autostart", std::nullopt, app_id, false);
  EXPECT_FALSE(no_program.set_login_item(true));
}

TEST(RunningExecutable, IsAbsolute) {
  const auto path = running_executable();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  // The test binary's own name, so renaming the build target means changing it here.
  EXPECT_EQ(path->filename(), "login_item_xdg_test");
}

}  // namespace
}  // namespace tobrin::platform
