// Helpers for the desktop tests of the shell: GTK set up once, the main loop
// spun until something happens, scripts run in pages, child processes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/ports/window_shell.h"
#include "platform/linux/base/embedded_files.h"
#include "platform/linux/web/page_views_webkit.h"

namespace tobrin::ports {
// Windows print as their labels in the tests' messages.
inline std::ostream& operator<<(std::ostream& out, WindowId window) {
  return out << window_label(window);
}
}  // namespace tobrin::ports

namespace tobrin::platform {
// The test pages under tests/unit/platform/linux/support/pages, compiled in.
EmbeddedFiles test_page_files();
}  // namespace tobrin::platform

namespace tobrin::test {

// gtk_init once per process, with software rendering settings that keep
// WebKit small under Xvfb. Fails the test when there is no display.
void ensure_gtk();

// Iterates the main loop until `done` or the limit; answers `done()`.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
// Iterates the main loop for a while.
void spin_for(std::chrono::milliseconds time);

// Runs `body` as an async function in the page (its promise is awaited) and
// answers its result turned into a string, or nullopt on a failure.
std::optional<std::string> run_in_page(WebKitWebView* view, const std::string& body);

// Waits until the page's probe script has run.
bool wait_for_probe(WebKitWebView* view);

// A child process started without a shell; killed and reaped by the destructor.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&&) = delete;
  ChildProcess& operator=(ChildProcess&&) = delete;
  bool started() const { return pid_ > 0; }
  // Waits for the exit while spinning the main loop; the exit status or nullopt.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  int pid_ = -1;
  bool reaped_ = false;
};

// Runs a command to its end (spinning the main loop meanwhile); its status.
std::optional<int> run_command(std::vector<std::string> argv);

// Whether a window manager runs on the display (_NET_SUPPORTING_WM_CHECK).
bool window_manager_running();

// Starts openbox once per test process when no window manager runs yet
// (it ends with the process); true when one runs.
bool ensure_window_manager();

}  // namespace tobrin::test

namespace tobrin::test {

// Another X client holding a key grab (Control+Shift+<key>) on the root window.
class ForeignKeyGrab {
 public:
  explicit ForeignKeyGrab(const char* key_name);
  ~ForeignKeyGrab();
  ForeignKeyGrab(const ForeignKeyGrab&) = delete;
  ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;
  ForeignKeyGrab(ForeignKeyGrab&&) = delete;
  ForeignKeyGrab& operator=(ForeignKeyGrab&&) = delete;
  bool held() const { return display_ != nullptr; }

 private:
  void* display_ = nullptr;
};

}  // namespace tobrin::test

namespace tobrin::test {

// Saves the whole test display as test-artifacts/shell/<name>.png.
void screenshot(const std::string& name);

}  // namespace tobrin::test

namespace tobrin::test {

// The window the window manager reports active (its X id), or 0.
unsigned long active_window();  // NOLINT(google-runtime-int)
// A 32-bit CARDINAL property of an X window.
std::optional<unsigned long> cardinal_property(unsigned long window,  // NOLINT(google-runtime-int)
                                               const char* name);
// The X id of a realized GTK window.
unsigned long x_id(GtkWindow* window);  // NOLINT(google-runtime-int)

}  // namespace tobrin::test
