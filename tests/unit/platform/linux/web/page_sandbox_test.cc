// The real pages in the real WebKit, wired to the real command surface as
// `tobrin` builds itself: every command is admitted from exactly the windows
// the grants table names, and what a page could try against its sandbox
// (inline script, eval, other origins by fetch, navigation, new window or
// frame) is refused in each of the three windows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/ports/window_shell.h"
#include "platform/linux/base/embedded_files.h"
#include "shell_test_support.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
EmbeddedFiles app_page_files();
}  // namespace tobrin::platform

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;
using test::run_in_page;
using test::spin_for;
using test::spin_until;

// The grants: which windows may call each command.
const std::map<std::string, std::set<std::string>>& grants() {
  // Serves twice: its keys are the commands the test calls, and its sets are the answers it
  // expects. A command missing here is expected to be refused everywhere, but is only tried if the
  // test also names it among its extra names.
  static const std::map<std::string, std::set<std::string>> table = {
      {"state", {"popup", "panel", "settings"}},
      {"lookup", {"popup"}},
      {"add_word", {"popup"}},
      {"recent", {"panel"}},
      {"panel_add", {"panel"}},
      {"set_notebook", {"popup", "panel", "settings"}},
      {"get_settings", {"settings"}},
      {"set_shortcut", {"settings"}},
      {"set_start_on_login", {"settings"}},
      {"app_info", {"settings"}},
      {"accessibility", {"popup", "settings"}},
      {"open_accessibility_settings", {"popup", "panel", "settings"}},
      {"open_settings", {"popup", "panel"}},
      {"open_web", {"panel"}},
      {"hide_popup", {"popup"}},
      {"fit_popup", {"popup"}},
      {"hide_panel", {"panel"}},
      {"fit_panel", {"panel"}},
      {"quit", {"panel"}},
      {"connect", {"popup", "panel", "settings"}},
      {"cancel_connect", {"popup", "panel", "settings"}},
      {"disconnect", {"settings"}},
  };
  return table;
}

// Arguments that pass no command's checks, so that an admitted command with
// arguments is refused by them instead of acting.
nlohmann::json harmless_arguments(const std::string& command) {
  if (command == "open_web") return {{"wordId", 5}};
  return nlohmann::json::object();
}

// A TCP listener that only counts who came: any connection is a request
// that left the page.
class Witness {
 public:
  Witness() {
    // Non-blocking, so that accept() in visits() returns -1 on an empty queue instead of hanging
    // the test.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which lets the kernel pick a free one;
    // getsockname() below reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API.
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    if (::bind(fd_, raw, size) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, raw, &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~Witness() { ::close(fd_); }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Nothing has to accept while the page runs: the kernel completes connections into the listen
  // queue, and they are counted here later. The count adds up over the Witness's life and is not
  // reset by a call.
  int visits() {
    for (int fd = ::accept(fd_, nullptr, nullptr); fd >= 0; fd = ::accept(fd_, nullptr, nullptr)) {
      ::close(fd);
      ++visits_;
    }
    return visits_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int visits_ = 0;
};

// Each test gets its own Program with its own files, and starts only when all three pages have
// loaded and have their command bridge.
class PageSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Tests in one process share the path one after
    // another, which also suits GLib, as it remembers the XDG directories it first read.
    root_ = fs::temp_directory_path() / ("tobrin-sandbox-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    // Every address the program hands to the desktop is written down here
    // instead of opening a browser.
    opened_ = root_ / "opened";
    {
      // The inner block closes the stream, so the script is completely written before anything can
      // run it.
      std::ofstream script(root_ / "bin" / "xdg-open");
      // Appends its first argument as one line, so the number of lines in the file is the number
      // of addresses opened.
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
    }
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
    // Our directory goes first, so that this xdg-open is found before the system's. The
    // environment has to be set before GTK and the program start, since they and their child
    // processes read it from then on.
    const std::string path = (root_ / "bin").string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    test::ensure_gtk();
    program_ = std::make_unique<app::Program>(app_page_files(), build::development_build,
                                              make_webkit_page_views);
    auto started = program_->start();
    ASSERT_TRUE(started) << started.error();
    for (const auto label :
         {ports::WindowId::popup, ports::WindowId::panel, ports::WindowId::settings}) {
      ASSERT_TRUE(spin_until(
          [&] {
            // Both conditions are needed: an empty document that comes before the real page can be
            // complete as well, but has no bridge object.
            return run_in_page(view(label),
                               "return document.readyState === 'complete' && "
                               "typeof window.__TOBRIN__ === 'object';") == "true";
          },
          std::chrono::seconds(30)))
          << label;
    }
  }
  void TearDown() override {
    // The program goes before its directory, so it is not left running on files that have been
    // deleted.
    program_.reset();
    fs::remove_all(root_);
  }

  // Gives 0 while the file does not exist, that is, until the first address is opened.
  std::size_t opened_lines() const {
    std::ifstream in(opened_);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  WebKitWebView* view(ports::WindowId label) { return web_view_of(program_->shell(), label); }

  fs::path root_;
  fs::path opened_;
  std::unique_ptr<app::Program> program_;
};

TEST_F(PageSandbox, EachWindowReachesExactlyTheCommandsGrantedToIt) {
  // connect waits for the browser and quit ends the program: both come
  // after the rest, below.
  nlohmann::json calls = nlohmann::json::array();
  for (const auto& [command, windows] : grants()) {
    if (command != "quit" && command != "connect" && command != "cancel_connect") {
      // Since calls is an array, the pair is added as a two-element array such as ["state", {}],
      // which the script takes apart as [name, args].
      calls.push_back({command, harmless_arguments(command)});
    }
  }
  // Names no window may call, including what a page might guess.
  for (const char* name : {"probe_ready", "eval", "__proto__", "constructor", "State", " state",
                           "state\n", "plugin:event|listen", "open_url", ""}) {
    calls.push_back({name, nlohmann::json::object()});
  }
  // allSettled waits for every call even when some are rejected, and keeps their order, so
  // answers[i] belongs to calls[i]. A rejection is passed on as its text, which admitted() then
  // reads.
  const std::string script =
      "const calls = " + calls.dump() +
      ";"
      "const answers = await Promise.allSettled(calls.map(([name, args]) =>"
      "  window.__TOBRIN__.invoke(name, args)));"
      "return JSON.stringify(answers.map((a) => a.status === 'fulfilled' ? 'resolved' :"
      "  String(a.reason)));";
  // Admitted means past the window check, not successful: a command that then fails on its
  // arguments still counts. The test depends on these two phrases, so rewording the refusals in
  // the program means changing them here.
  const auto admitted = [](const std::string& outcome) {
    return outcome.find("not allowed for window") == std::string::npos &&
           outcome.find("unknown command") == std::string::npos;
  };
  // A name that is not in the table is granted to no window, so the guessed names must be refused
  // in all three.
  const auto granted_to = [](const std::string& name, ports::WindowId window) {
    const auto found = grants().find(name);
    return found != grants().end() &&
           found->second.contains(std::string(ports::window_label(window)));
  };
  for (const auto label :
       {ports::WindowId::popup, ports::WindowId::panel, ports::WindowId::settings}) {
    SCOPED_TRACE(std::string(ports::window_label(label)));
    const auto answer = run_in_page(view(label), script);
    ASSERT_TRUE(answer);
    const auto answers = nlohmann::json::parse(*answer);
    // Checked before the loop, which uses one index for both arrays.
    ASSERT_EQ(answers.size(), calls.size());
    for (std::size_t index = 0; index < calls.size(); ++index) {
      const std::string name = calls[index][0];
      const std::string outcome = answers[index];
      // Compared both ways, so a refused grant fails as much as an admitted stranger. For example,
      // lookup is granted to the popup alone: from the panel granted_to() is false, and the
      // outcome must hold one of the refusal phrases.
      EXPECT_EQ(admitted(outcome), granted_to(name, label)) << name << ": " << outcome;
    }

    // connect opens the browser and waits; cancel_connect from the same
    // window ends it.
    const auto opened_before = opened_lines();
    // The promise is parked on window and the script returns at once; awaiting it here would
    // block, as connect does not settle before the cancel below.
    run_in_page(view(label),
                "window.__connect = window.__TOBRIN__.invoke('connect', {})"
                ".then(() => 'resolved', (e) => String(e)); return '';");
    // Cancelling waits for this line, which shows that connect has got as far as opening the
    // browser.
    EXPECT_TRUE(spin_until([&] { return opened_lines() > opened_before; }));
    EXPECT_EQ(run_in_page(view(label),
                          "return await window.__TOBRIN__.invoke('cancel_connect', {})"
                          ".then(() => 'resolved', (e) => String(e));"),
              "resolved");
    // Collects the parked promise: the cancel must have ended the pending connect with this error,
    // not just have resolved itself.
    EXPECT_EQ(run_in_page(view(label), "return await window.__connect;"), "cancelled");
  }

  // quit from each window: only the panel's ends the program.
  for (const auto label :
       {ports::WindowId::popup, ports::WindowId::settings, ports::WindowId::panel}) {
    // The panel comes last in this loop because its quit is the one that is admitted; the two
    // refusals are checked while the program is still meant to go on.
    const auto answer =
        run_in_page(view(label),
                    "try { await window.__TOBRIN__.invoke('quit', {}); return 'resolved'; }"
                    " catch (e) { return String(e); }");
    ASSERT_TRUE(answer);
    EXPECT_EQ(admitted(*answer), label == ports::WindowId::panel) << label << ": " << *answer;
  }
  // With the exit asked for, the main loop returns at once; otherwise the
  // safety timer ends it.
  bool stopped_by_timer = false;
  const guint timer = g_timeout_add_seconds(
      10,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &stopped_by_timer);
  EXPECT_EQ(program_->shell().run(), 0);
  EXPECT_FALSE(stopped_by_timer) << "quit from the panel did not end the program";
  // A timer that has fired was already removed by G_SOURCE_REMOVE, and removing it again would
  // make GLib complain about an unknown source.
  if (!stopped_by_timer) g_source_remove(timer);  // it must not outlive its flag
}

TEST_F(PageSandbox, WhatAPageMightTryAgainstItsSandboxIsRefused) {
  // One witness serves all three windows and its count is never reset, so a visit caused by the
  // popup also fails the checks of the panel and the settings.
  Witness outside;
  // Dumped as JSON, the address becomes a quoted string literal that can be put straight into the
  // scripts below.
  const std::string there = nlohmann::json(outside.origin() + "/").dump();
  for (const auto label :
       {ports::WindowId::popup, ports::WindowId::panel, ports::WindowId::settings}) {
    SCOPED_TRACE(std::string(ports::window_label(label)));
    WebKitWebView* page = view(label);
    const std::string address = webkit_web_view_get_uri(page);
    ASSERT_TRUE(address.starts_with("tobrin://app/")) << address;
    // The caller owns the list but not the windows in it, so only the list is freed.
    GList* before = gtk_window_list_toplevels();
    const guint windows = g_list_length(before);
    g_list_free(before);

    // Each script reports 'ran' if the page got its way. The map runs them in the order of their
    // names, not as written, so no attempt may rely on another; those that add a frame, form or
    // image take it out again.
    const std::map<std::string, std::string> attempts = {
        {"inline script",
         "const s = document.createElement('script');"
         "s.textContent = 'window.__inlineRan = true';"
         "document.head.appendChild(s);"
         "await new Promise((r) => setTimeout(r, 100));"
         "return window.__inlineRan === true ? 'ran' : 'refused';"},
        {"inline event handler",
         "const d = document.createElement('div');"
         "d.innerHTML = '<img src=\"x\" onerror=\"window.__handlerRan = true\">';"
         "document.body.appendChild(d);"
         "await new Promise((r) => setTimeout(r, 300));"
         "d.remove();"
         "return window.__handlerRan === true ? 'ran' : 'refused';"},
        {"script from another origin",
         "const s = document.createElement('script');"
         "s.src = " +
             there +
             " + 'x.js';"
             "const done = new Promise((r) => { s.onload = () => r('ran'); s.onerror = () => "
             "r('refused'); });"
             "document.head.appendChild(s);"
             "return await done;"},
        {"eval", "try { window.eval('1 + 1'); return 'ran'; } catch (e) { return 'refused'; }"},
        {"Function",
         "try { new Function('return 1')(); return 'ran'; } catch (e) { return 'refused'; }"},
        {"fetch to another origin",
         "try { await fetch(" + there + "); return 'ran'; } catch (e) { return 'refused'; }"},
        {"beacon to another origin", "try { return navigator.sendBeacon(" + there +
                                         ", 'x') ? 'queued' : 'refused'; }"
                                         " catch (e) { return 'refused'; }"},
        {"frame of another origin",
         "const f = document.createElement('iframe');"
         "f.src = " +
             there +
             ";"
             "document.body.appendChild(f);"
             "await new Promise((r) => setTimeout(r, 500));"
             "let where = '';"
             "try { where = f.contentWindow.location.href; } catch (e) { where = 'elsewhere'; }"
             "f.remove();"
             // Still its first, empty document of the app's own origin.
             "return where === 'about:blank' ? 'refused' : 'ran';"},
        {"window.open", "return window.open(" + there + ") === null ? 'refused' : 'ran';"},
        {"form to another origin",
         "const f = document.createElement('form');"
         "f.action = " +
             there +
             "; f.method = 'post';"
             "document.body.appendChild(f);"
             "try { f.submit(); } catch (e) {}"
             "await new Promise((r) => setTimeout(r, 300));"
             "f.remove();"
             "return 'submitted';"},  // what counts is whether the witness saw it
    };
    for (const auto& [what, attempt] : attempts) {
      const auto outcome = run_in_page(page, attempt);
      // 'queued' and 'submitted' pass here, because the page cannot tell whether such a request
      // really went out; the witness decides that at the end.
      EXPECT_NE(outcome, "ran") << what;
    }
    // Navigation away: the page stays where it is.
    run_in_page(page, "location.href = " + there + "; return '';");
    // Assigning location.href only asks for the navigation, so the main loop needs time to let it
    // happen or refuse it.
    spin_for(std::chrono::milliseconds(300));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(page)), address);
    // The address alone would not show that the document is still alive; the bridge object does.
    EXPECT_EQ(run_in_page(page, "return typeof window.__TOBRIN__;"), "object");

    // Leaves time for late windows and connections before both are counted.
    spin_for(std::chrono::milliseconds(200));
    GList* after = gtk_window_list_toplevels();
    EXPECT_EQ(g_list_length(after), windows) << "a new window opened";
    g_list_free(after);
    EXPECT_EQ(outside.visits(), 0) << "a request left the page";
  }
}

}  // namespace
}  // namespace tobrin::platform
