/*
 * Checks how the config, cache, runtime and autostart directories are worked out from environment
 * variables. A table of cases feeds each set of variables through a fake lookup into `XdgDirs` and
 * compares the four answers as text. A separate test runs the lookup over the real process
 * environment, which the table never touches.
 */
#include "platform/linux/base/xdg_dirs.h"

#include <gtest/gtest.h>

#include <map>

namespace tobrin::platform {
namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

Environment environment_of(Variables variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    // `std::less<>` lets the map be searched with a `string_view` directly, without building a
    // string first.
    if (const auto found = variables.find(name); found != variables.end()) {
      return found->second;
    }
    // Unset is kept apart from set but empty: an `XDG_CACHE_HOME` of "" comes back as an empty
    // string, and `XdgDirs` itself has to pass over it.
    return std::nullopt;
  };
}

// The marker for no path cannot be mistaken for an expected directory, since those all start with
// a slash.
std::string text_of(const std::optional<std::filesystem::path>& path) {
  return path ? path->string() : "(none)";
}

TEST(XdgDirs, VariablesWhenAbsoluteElseHomeDefaults) {
  struct Case {
    const char* what;
    Variables variables;
    const char* config;
    const char* cache;
    // Falls back on the cache answer, not straight on the home: `/cache` when only
    // `XDG_CACHE_HOME` and `HOME` are set.
    const char* runtime;
    // Follows the config answer, so without one there is none here either.
    const char* autostart;
  };
  const Case cases[] = {
      {"home only",
       {{"HOME", "/home/ann"}},
       "/home/ann/.config",
       "/home/ann/.cache",
       "/home/ann/.cache",
       "/home/ann/.config/autostart"},
      {"every variable",
       {{"HOME", "/home/ann"},
        {"XDG_CONFIG_HOME", "/cfg"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/cfg",
       "/cache",
       "/run/user/1000",
       "/cfg/autostart"},
      {"relative and empty values are ignored",
       {{"HOME", "/home/ann"},
        {"XDG_CONFIG_HOME", "cfg"},
        {"XDG_CACHE_HOME", ""},
        {"XDG_RUNTIME_DIR", "run"}},
       "/home/ann/.config",
       "/home/ann/.cache",
       "/home/ann/.cache",
       "/home/ann/.config/autostart"},
      {"runtime falls back on the cache variable",
       {{"HOME", "/home/ann"}, {"XDG_CACHE_HOME", "/cache"}},
       "/home/ann/.config",
       "/cache",
       "/cache",
       "/home/ann/.config/autostart"},
      {"variables without a home",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_RUNTIME_DIR", "/run/u"}},
       "/cfg",
       "(none)",
       "/run/u",
       "/cfg/autostart"},
      {"no home at all", {}, "(none)", "(none)", "(none)", "(none)"},
      {"a relative home is no home",
       {{"HOME", "home/ann"}},
       "(none)",
       "(none)",
       "(none)",
       "(none)"},
  };
  for (const Case& c : cases) {
    const XdgDirs dirs(environment_of(c.variables));
    EXPECT_EQ(text_of(dirs.config_home()), c.config) << c.what;
    EXPECT_EQ(text_of(dirs.cache_home()), c.cache) << c.what;
    EXPECT_EQ(text_of(dirs.runtime_dir()), c.runtime) << c.what;
    EXPECT_EQ(text_of(dirs.autostart_dir()), c.autostart) << c.what;
  }
}

TEST(XdgDirs, ProcessEnvironmentReadsTheRealVariables) {
  ::setenv("TOBRIN_XDG_TEST_VALUE", "/somewhere", 1);  // NOLINT(concurrency-mt-unsafe): one thread
  ::unsetenv("TOBRIN_XDG_TEST_UNSET");                 // NOLINT(concurrency-mt-unsafe)
  // Taken after both variables are prepared, so the test holds whether values are read now or at
  // each lookup.
  const Environment environment = process_environment();
  EXPECT_EQ(environment("TOBRIN_XDG_TEST_VALUE"), "/somewhere");
  EXPECT_EQ(environment("TOBRIN_XDG_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace tobrin::platform
