// xdg-open gets the address as its one argument, untouched by any shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/url_opener_xdg.h"
#include "shell_test_support.h"

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;

// Puts a small script named xdg-open first on PATH and checks what XdgUrlOpener hands to it. The
// script writes its argument count and then each argument to a report file, which the tests read
// back or expect to be absent. PATH belongs to the whole process, so SetUp saves it and TearDown
// restores it.
class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tobrin-open-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be a writable string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    report = root / "arguments";
    const fs::path script = root / "xdg-open";
    // The report is written under a temporary name and then moved, so once it exists it is
    // complete. The temporary stream closes the script at the end of this statement, before it can
    // be run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << report.string()
                          << ".tmp\"\nmv \"" << report.string() << ".tmp\" \"" << report.string()
                          << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = getenv("PATH");  // NOLINT(concurrency-mt-unsafe): one thread
    saved_path = path != nullptr ? path : "";
    // The old PATH stays behind the new entry because the script still needs mv.
    setenv("PATH", (root.string() + ":" + saved_path).c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    fs::remove_all(root);
  }

  fs::path root;
  fs::path report;
  std::string saved_path;
};

TEST_F(UrlOpenerTest, PassesTheAddressAsTheOnlyArgument) {
  XdgUrlOpener opener;
  const std::string url = "http://127.0.0.1:47611/words/01ARZ3NDEKTSV4RRFFQ69G5FAV?a=1&b=$(id);x y";
  ASSERT_TRUE(opener.open_url(url));
  ASSERT_TRUE(test::spin_until([&] { return fs::exists(report); }));
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1\n" + url + "\n");
}

TEST_F(UrlOpenerTest, RefusesWhatXdgOpenWouldReadAsAnOption) {
  XdgUrlOpener opener;
  EXPECT_FALSE(opener.open_url("--help"));
  EXPECT_FALSE(opener.open_url(""));
  // Absence only means something after a wait that would let a started script finish.
  test::spin_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(report));
}

TEST_F(UrlOpenerTest, MissingXdgOpenIsAFailure) {
  // This directory is never created, so the search for xdg-open finds nothing.
  setenv("PATH", (root / "empty").string().c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  XdgUrlOpener opener;
  const auto opened = opener.open_url("https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace tobrin::platform
