// xdg-open gets the address as its one argument, untouched by any shell, and
// no descriptor of the program beyond the standard three.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/api/net_client.h"
#include "core/api/service_client.h"
#include "core/auth/connect.h"
#include "core/auth/form_encoding.h"
#include "core/runtime/task_runtime.h"
#include "core/session/session.h"
#include "core/settings/settings.h"
#include "platform/linux/shell/url_opener_xdg.h"
#include "shell_test_support.h"
#include "support/fake_event_sink.h"
#include "support/loopback_probe.h"
#include "support/memory_session_store.h"

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;
using tobrin::testing::port_accepts;

class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer; afterwards
    // the string holds the name of the created directory.
    std::string pattern = (fs::temp_directory_path() / "tobrin-open-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    report = root / "arguments";
    const fs::path script = root / "xdg-open";
    // The script writes the argument count and then one argument per line under a temporary name,
    // and renames it at the end. A rename inside one directory is atomic, so a test that sees the
    // report can read it whole.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << report.string()
                          << ".tmp\"\nmv \"" << report.string() << ".tmp\" \"" << report.string()
                          << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = getenv("PATH");  // NOLINT(concurrency-mt-unsafe): one thread
    saved_path = path != nullptr ? path : "";
    // The old PATH stays behind the temporary directory because the script itself needs mv from
    // it.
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
  // A shell would split this address at the space and the semicolon and run $(id). A count of 1
  // followed by the same text shows that none of this happened.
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
  // Gives a script started by mistake time to write its report; checked at once, the missing file
  // would prove little.
  test::spin_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(report));
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The browser started for a connect holds no descriptor of this program:
// once the connect is cancelled its port is closed, while the browser still
// runs.
TEST_F(UrlOpenerTest, BrowserOfAConnectKeepsNoDescriptorOfTheProgram) {
  const fs::path descriptors = root / "descriptors";
  const fs::path pid_file = root / "pid";
  // Records its pid, its descriptors and the address, then stays, as a
  // browser would.
  std::ofstream(root / "xdg-open")
      << "#!/bin/sh\n"
      << "echo $$ > '" << pid_file.string() << "'\n"
      << "ls -l /proc/$$/fd > '" << descriptors.string() << "'\n"
      << "printf '%s' \"$1\" > '" << report.string() << ".tmp'\n"
      << "mv '" << report.string() << ".tmp' '" << report.string() << "'\n"
      << "exec sleep 300\n";

  runtime::TaskRuntime runtime;
  api::NetClient net;
  api::ServiceClient service(net, "http://127.0.0.1:9/api/v1");
  testing::MemorySessionStore store;
  session::Session session(service, store, runtime.blocking_executor());
  Guarded<settings::Settings> settings{settings::default_settings()};
  auth::PendingConnect pending;
  XdgUrlOpener opener;
  testing::RecordingEventSink events;
  std::promise<auth::ConnectResult> result;
  auth::ConnectParts parts{
      service, session, settings, pending, opener, events, "http://web.example", "0.1.1", {}};
  // The callback passes the result through the promise, and a task that ended without one becomes
  // the error "threw", so the wait below ends either way.
  runtime.spawn<auth::ConnectResult>(
      auth::connect(std::move(parts)),
      [&result](runtime::TaskOutcome<auth::ConnectResult> outcome) {
        result.set_value(outcome ? *outcome : tl::unexpected(std::string("threw")));
      });
  ASSERT_TRUE(test::spin_until([&] { return fs::exists(report); }));
  // The script writes its pid and descriptor list before it renames the report, so both files are
  // ready here. Its final exec keeps the pid, so this number names the sleeping process killed at
  // the end.
  const pid_t browser = std::stoi(file_text(pid_file));

  const std::string address = file_text(report);
  std::uint16_t port = 0;
  // The port is what follows the last colon of redirect_uri: a value ending in ":40123" gives
  // 40123, and stoi would stop at a path after the digits.
  for (const auto& [name, value] : auth::parse_form_pairs(address.substr(address.find('?') + 1))) {
    if (name == "redirect_uri") {
      port = static_cast<std::uint16_t>(std::stoi(value.substr(value.rfind(':') + 1)));
    }
  }
  ASSERT_NE(port, 0);
  // The port has to accept before the cancel, or the refusal checked later would say nothing about
  // closing it.
  ASSERT_TRUE(port_accepts(port));

  ASSERT_TRUE(auth::cancel_connect(pending));
  const auto outcome = result.get_future().get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "cancelled");
  // The sleeping process is still running here, so a listening socket it had inherited would keep
  // the port open.
  EXPECT_FALSE(port_accepts(port));
  // ls -l prints a socket descriptor as a link to "socket:[number]", so this text would give away
  // an inherited one.
  EXPECT_EQ(file_text(descriptors).find("socket:"), std::string::npos) << file_text(descriptors);
  kill(browser, SIGKILL);
}

TEST_F(UrlOpenerTest, MissingXdgOpenIsAFailure) {
  // The directory "empty" is not created and the old PATH is left out, so the lookup has nowhere
  // to find the program.
  setenv("PATH", (root / "empty").string().c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  XdgUrlOpener opener;
  const auto opened = opener.open_url("https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace tobrin::platform
