/*
 * Checks the reading of desktop entries through GIO, against a throwaway applications folder and,
 * in the last test, against applications installed on the machine. The fixture calls
 * user_applications before each test; the first call builds the folder and points XDG_DATA_HOME at
 * it, so this is done before a test asks for entries. The tests share that folder and the process
 * environment, so an entry that a test adds must be removed by it, and LANGUAGE is unset after
 * each one.
 */
#include "platform/linux/base/desktop_entries_gio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;

// The user's own applications folder, set up before GIO first reads the
// entries (it reads them once per process).
const fs::path& user_applications() {
  // The lambda runs once, on the first call, and later calls return the same folder.
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "tobrin-entries-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so pattern names the real folder
    // from here on. Going on after a failure would leave the tests without their entries.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();  // NOLINT(concurrency-mt-unsafe)
    }
    fs::path applications = fs::path(pattern) / "applications";
    fs::create_directories(applications);
    // GIO lists only entries whose program exists.
    const fs::path program = fs::path(pattern) / "reader-bin";
    // The stream is a temporary that closes at the end of the statement, so the content is written
    // before the permissions and times are set.
    std::ofstream(program) << "#!/bin/sh\n";
    // owner_all includes the execute bit, without which the file would not count as a program.
    fs::permissions(program, fs::perms::owner_all);
    // StartupWMClass differs from both the file name and the program name, so a window found by
    // "reader-main" can only have been matched through this key.
    std::ofstream(applications / "org.example.Reader.desktop")
        << "[Desktop Entry]\nType=Application\nName=Reader\nName[de]=Leser\nExec="
        << program.string() << " --new %U\nStartupWMClass=reader-main\n";
    std::ofstream(applications / "reader-helper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Reader Helper\nExec=" << program.string()
        << " --helper\nNoDisplay=true\n";
    // This entry has no Name key, the case in which desktop_entry_name must return nullopt.
    std::ofstream(applications / "nameless.desktop")
        << "[Desktop Entry]\nType=Application\nExec=" << program.string() << "\n";
    // Installed long ago, as entries are: their listing may be kept.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& item : fs::directory_iterator(applications)) {
      fs::last_write_time(item.path(), long_ago);
    }
    // Creating the entries moved the folder's own time to now, so it can be set back only after
    // the last of them exists.
    fs::last_write_time(applications, long_ago);
    // The variable names the data folder, and entries are looked up in its applications subfolder,
    // hence pattern and not applications.
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): one thread
    return applications;
  }();
  return folder;
}

class DesktopEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override { user_applications(); }
  void TearDown() override { unsetenv("LANGUAGE"); }  // NOLINT(concurrency-mt-unsafe)
};

// The result points into entries and is valid only while that vector lives unchanged. It is
// nullptr when no id matches.
const platform::EntrySummary* entry_with_id(const std::vector<platform::EntrySummary>& entries,
                                            const std::string& id) {
  for (const auto& entry : entries) {
    if (entry.id == id) {
      return &entry;
    }
  }
  return nullptr;
}

// The folder name is random, so only the last part of the executable is compared. Arguments such
// as --new must already be gone, or that part would not be "reader-bin". An entry with NoDisplay
// is still listed, with shown_in_menus false.
TEST_F(DesktopEntriesTest, ReadsWhatTheMatchNeedsFromTheEntries) {
  const auto entries = installed_desktop_entries();
  const auto* reader = entry_with_id(entries, "org.example.Reader.desktop");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->startup_wm_class, "reader-main");
  EXPECT_EQ(fs::path(reader->executable).filename(), "reader-bin");
  EXPECT_TRUE(reader->shown_in_menus);
  const auto* helper = entry_with_id(entries, "reader-helper.desktop");
  ASSERT_NE(helper, nullptr);
  EXPECT_FALSE(helper->shown_in_menus);
}

// The listing is kept between presses; an entry installed, edited or
// removed later is still seen (GIO notices a change a moment after it).
TEST_F(DesktopEntriesTest, EntriesAddedEditedOrRemovedLaterAreSeen) {
  const fs::path later = user_applications() / "org.example.Later.desktop";
  // Copies the class out, because entry points into a listing that is gone when the lambda
  // returns.
  const auto wm_class_of_later = []() -> std::optional<std::string> {
    const auto entries = installed_desktop_entries();
    const auto* entry = entry_with_id(entries, "org.example.Later.desktop");
    return entry != nullptr ? std::optional(entry->startup_wm_class) : std::nullopt;
  };
  // Asks every 50 ms for up to ten seconds and stops as soon as the expected state shows. It then
  // reads once more, so a failure reports what was really seen instead of a bare timeout.
  const auto seen_within = [&](const std::optional<std::string>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wm_class_of_later() != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return wm_class_of_later();
  };
  // Opening the stream truncates a file that is already there, so the second call edits the same
  // entry in place.
  const auto write = [&](const char* wm_class) {
    std::ofstream(later) << "[Desktop Entry]\nType=Application\nName=Later\nExec=/bin/true\n"
                         << "StartupWMClass=" << wm_class << "\n";
  };
  // Besides checking the start state, this makes a listing without the entry, so the steps below
  // test that a kept listing is renewed.
  ASSERT_EQ(wm_class_of_later(), std::nullopt);
  write("later-one");
  EXPECT_EQ(seen_within("later-one"), "later-one");
  write("later-two");  // the same size: only the time of change differs
  EXPECT_EQ(seen_within("later-two"), "later-two");
  fs::remove(later);
  EXPECT_EQ(seen_within(std::nullopt), std::nullopt);
}

// For de the name comes from Name[de]; for fr the entry has no translation, so the plain Name is
// used. An unknown id and an entry without a name give the same nullopt.
TEST_F(DesktopEntriesTest, NamesComeInTheUsersLanguage) {
  struct Case {
    const char* language;
    const char* id;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"de", "org.example.Reader.desktop", "Leser"},
      {"fr", "org.example.Reader.desktop", "Reader"},
      {"de", "missing.desktop", std::nullopt},
      {"de", "nameless.desktop", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.id);
    setenv("LANGUAGE", c.language, 1);  // NOLINT(concurrency-mt-unsafe): one thread
    EXPECT_EQ(desktop_entry_name(c.id), c.name);
  }
}

// The windows of the applications scripts/setup installs, as they show
// themselves, against their real entries.
TEST_F(DesktopEntriesTest, RealApplicationsGetTheNameTheirMenuEntryShows) {
  struct Case {
    platform::WindowIdentity window;
    const char* english;
    const char* german;
  };
  // In the LibreOffice row the program is soffice.bin and only the third string names Writer, so
  // the path alone could not lead to that entry.
  const Case cases[] = {
      {{"", "Navigator", "firefox-esr", "/usr/lib/firefox-esr/firefox-esr"},
       "Firefox ESR",
       "Firefox ESR"},
      {{"", "chromium", "Chromium", "/usr/lib/chromium/chromium"},
       "Chromium Web Browser",
       "Chromium-Webbrowser"},
      {{"", "libreoffice", "libreoffice-writer", "/usr/lib/libreoffice/program/soffice.bin"},
       "LibreOffice Writer",
       "LibreOffice Writer"},
      {{"org.gnome.Evince", "evince", "Evince", "/usr/bin/evince"},
       "Document Viewer",
       "Dokumentenbetrachter"},
      {{"org.xfce.mousepad", "mousepad", "Mousepad", "/usr/bin/mousepad"}, "Mousepad", "Mousepad"},
      {{"org.gnome.Terminal", "gnome-terminal-server", "Gnome-terminal",
        "/usr/libexec/gnome-terminal-server"},
       "Terminal",
       "Terminal"},
      {{"", "xterm", "XTerm", "/usr/bin/xterm"}, "XTerm", "XTerm"},
      {{"", "featherpad", "FeatherPad", "/usr/bin/featherpad"}, "FeatherPad", "FeatherPad"},
      // The user's entry, found by its StartupWMClass.
      {{"", "reader-main", "Reader", ""}, "Reader", "Leser"},
  };
  // One listing serves all rows: it is used only to find the id, and the name is looked up
  // afterwards in the language set at that moment.
  const auto entries = installed_desktop_entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.wm_class);
    const auto id = platform::match_desktop_entry(c.window, entries);
    // ASSERT ends the test at the first window without an entry, so the rows after it are not
    // checked in that run.
    ASSERT_TRUE(id.has_value()) << "no entry; are the applications of scripts/setup installed?";
    setenv("LANGUAGE", "en", 1);  // NOLINT(concurrency-mt-unsafe): one thread
    EXPECT_EQ(desktop_entry_name(*id), c.english);
    // Only the variable changes between the two lookups, so a name remembered from the English
    // call would fail the rows whose names differ, such as Document Viewer and
    // Dokumentenbetrachter.
    setenv("LANGUAGE", "de", 1);  // NOLINT(concurrency-mt-unsafe): one thread
    EXPECT_EQ(desktop_entry_name(*id), c.german);
  }
}

}  // namespace
}  // namespace tobrin::platform
