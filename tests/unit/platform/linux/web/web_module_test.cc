// The web module as the program opens it: looked for from the program's
// path, refused with a clear error when it is not the module, and making
// views that load their pages in a shell that does not link WebKit.
#include "platform/linux/web/web_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/ports/window_shell.h"
#include "platform/linux/shell/window_shell_gtk.h"
#include "web_module_shell.h"

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;

// Gives a test its own temporary folder and removes it with all its contents at the end of the
// scope. Copying and moving are off because a second owner would delete the folder while the first
// still used it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tobrin-web-module.XXXXXX").string();
    // mkdtemp replaces the six X's inside the buffer it is given, so it needs a writable string;
    // root_ keeps its own copy of the result.
    root_ = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  Scratch(Scratch&&) = delete;
  Scratch& operator=(Scratch&&) = delete;

  const fs::path& root() const { return root_; }
  static void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the caller looks for it.
    std::ofstream(file, std::ios::binary) << bytes;
  }

 private:
  fs::path root_;
};

TEST(WebModule, IsLookedForInTheInstalledFolderFirstThenBesideTheProgram) {
  const Scratch scratch;
  const fs::path program = scratch.root() / "usr" / "bin" / "tobrin";
  const auto candidates = web_module_candidates(program);
  ASSERT_EQ(candidates.size(), 2U);
  const fs::path& installed = candidates[0];
  const fs::path beside = scratch.root() / "usr" / "bin" / "libtobrin-web.so";
  EXPECT_EQ(candidates[1], beside);
  EXPECT_EQ(installed.parent_path().filename(), "tobrin");
  EXPECT_EQ(installed.filename(), "libtobrin-web.so");
  EXPECT_NE(installed.parent_path(), beside.parent_path());

  const auto none = find_web_module(program);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("libtobrin-web.so is missing"), std::string::npos) << none.error();
  EXPECT_NE(none.error().find(installed.string()), std::string::npos) << none.error();
  EXPECT_NE(none.error().find(beside.string()), std::string::npos) << none.error();

  // The order of the writes makes the test: with only the file beside the program, that one is
  // found; once the installed one exists too, it wins. Plain text is enough, since finding does
  // not load the file.
  Scratch::write(beside, "module");
  EXPECT_EQ(find_web_module(program).value_or(fs::path()), beside);
  Scratch::write(installed, "module");
  EXPECT_EQ(find_web_module(program).value_or(fs::path()), installed);
}

TEST(WebModule, WhatIsNotTheModuleIsRefusedWithAClearError) {
  const Scratch scratch;
  Scratch::write(scratch.root() / "text.so", "not an ELF file");
  // A library that is loaded already and has no entry: GTK's own.
  Dl_info gtk{};
  // dladdr tells which loaded file holds gtk_init_check and so gives the path of a real library;
  // it returns 0 when it finds none.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&gtk_init_check), &gtk), 0);  // NOLINT
  const struct Case {
    const char* name;
    fs::path module;
    const char* said;
  } cases[] = {
      {"no such file", scratch.root() / "none.so", "cannot load the web module"},
      {"not a library", scratch.root() / "text.so", "cannot load the web module"},
      {"a library without the entry", gtk.dli_fname, "it has no tobrin_make_page_views"},
  };
  for (const auto& test : cases) {
    const auto opened = open_web_module(test.module, {});
    ASSERT_FALSE(opened) << test.name;
    EXPECT_NE(opened.error().find(test.said), std::string::npos)
        << test.name << ": " << opened.error();
    EXPECT_NE(opened.error().find(test.module.string()), std::string::npos) << test.name;
  }
}

bool webkit_mapped() {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
  // load it. Such a handle still counts as a reference, hence the dlclose.
  void* handle = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  }
  return handle != nullptr;
}

TEST(WebModule, ItsViewsLoadTheCardPageOfAShellThatLinksNoWebKit) {
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display; run under scripts/with-desktop";
  ASSERT_FALSE(webkit_mapped()) << "this test must not link WebKit";
  // Declared before the shell so that it is destroyed after it: the shell's failure callback keeps
  // a reference to it.
  std::optional<std::string> failed;
  const auto shell = test::web_module_shell(failed);
  ASSERT_FALSE(webkit_mapped()) << "the shell opened the module before a view was wanted";

  // Asking for the popup's widget makes the first view and so loads the module; the checks before
  // and after pin down that moment.
  ASSERT_NE(shell->page_widget(ports::WindowId::popup), nullptr);
  EXPECT_TRUE(webkit_mapped());
  EXPECT_TRUE(test::wait_for_page(*shell, ports::WindowId::popup, failed));
  EXPECT_FALSE(failed) << *failed;
}

}  // namespace
}  // namespace tobrin::platform
