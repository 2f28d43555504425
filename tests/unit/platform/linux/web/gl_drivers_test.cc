// The program's own process maps no GL driver, its pages still load (the
// web process finds its EGL driver), and a user's own GL settings stand.
#include "platform/linux/web/gl_drivers.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/ports/window_shell.h"
#include "web_module_shell.h"

namespace tobrin::platform {
namespace {

constexpr const char* vendor_files = "__EGL_VENDOR_LIBRARY_FILENAMES";

// Returns the whole line of the first match, so that a failing test prints the path of the library
// that got in.
std::optional<std::string> mapped_gl_driver() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("_dri.so") != std::string::npos || line.find("libLLVM") != std::string::npos ||
        line.find("_mesa.so") != std::string::npos) {
      return line;
    }
  }
  return std::nullopt;
}

// The EGL loader's client extensions: empty when it found no driver.
std::string egl_client_extensions() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW);
  using QueryString = const char* (*)(void* display, int name);
  auto* query =
      egl != nullptr ? reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString")) : nullptr;
  // A null display asks for the client extensions, which needs no initialised display. A missing
  // library, a missing symbol and a null answer all come out as the empty string.
  const char* extensions = query != nullptr ? query(nullptr, 0x3055 /* EGL_EXTENSIONS */) : nullptr;
  return extensions != nullptr ? extensions : "";
}

// Unset and set to empty stay apart: the first gives nullopt, the second an empty string. The case
// with empty GDK_GL flags needs that.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(GlDrivers, TheProgramMapsNoneAndItsPagesStillLoad) {
  ASSERT_FALSE(env("GDK_GL")) << "run without GDK_GL set";
  ASSERT_FALSE(env(vendor_files)) << "run without " << vendor_files << " set";
  keep_gl_drivers_out();
  EXPECT_EQ(env("GDK_GL"), "disable");
  EXPECT_FALSE(env(vendor_files)) << "the web process would find no EGL driver";
  // This query runs after keep_gl_drivers_out(), with the vendor variable already unset again, and
  // must still find nothing.
  EXPECT_EQ(egl_client_extensions(), "") << "this process's EGL loader found drivers";
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display; run under scripts/with-desktop";

  // Declared before the shell, so it is destroyed after it.
  std::optional<std::string> failed;
  const auto shell = test::web_module_shell(failed);
  ASSERT_TRUE(shell->show(ports::WindowId::popup));
  EXPECT_TRUE(test::wait_for_page(*shell, ports::WindowId::popup, failed))
      << "the web process did not load it";
  EXPECT_FALSE(failed) << *failed;
  // Read last, once the page has loaded, so that a driver mapped by GTK's start or by the web view
  // shows up too.
  const auto driver = mapped_gl_driver();
  EXPECT_FALSE(driver) << *driver;
}

TEST(GlDrivers, AUsersOwnSettingsStand) {
  // This style runs the test binary afresh for each EXPECT_EXIT, so every case has its own EGL
  // loader, and the variables it sets never reach the other cases.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct Case {
    const char* name;
    const char* variable;
    const char* value;
    // Whether the EGL loader should still find a driver. A user's GDK_GL leaves the EGL side shut
    // out; only naming vendor files opens it, and then the named file must exist on the machine.
    bool egl_drivers_found;
  } cases[] = {
      {"GDK's GL asked for", "GDK_GL", "always", false},
      {"GDK's GL flags empty", "GDK_GL", "", false},
      {"EGL vendors named", vendor_files, "/usr/share/glvnd/egl_vendor.d/50_mesa.json", true},
  };
  for (const auto& test : cases) {
    EXPECT_EXIT(
        {
          setenv(test.variable, test.value, 1);  // NOLINT(concurrency-mt-unsafe)
          keep_gl_drivers_out();
          const bool found = !egl_client_extensions().empty();
          // NOLINTNEXTLINE(concurrency-mt-unsafe)
          std::exit(env(test.variable) == test.value && found == test.egl_drivers_found ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << test.name;
  }
}

}  // namespace
}  // namespace tobrin::platform
