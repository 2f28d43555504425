/*
 * Checks the name reported for the frontmost application, first with another process's window
 * active and then with one owned by the test process. Both steps wait for the window manager to
 * make the window active before asking, since activation is asynchronous.
 */
#include <gtest/gtest.h>
// Xlib's macros must come after gtest.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <thread>

#include "desktop_fixture.h"
#include "platform/linux/capture/workspace_linux.h"
#include "platform/linux/x11/active_window_x11.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::testing {
namespace {

using namespace std::chrono_literals;
namespace x11 = platform::x11;

// Polls 100 times at 50 ms, so it gives up after about five seconds.
bool becomes_active(Window window) {
  const x11::DisplayPtr display = x11::open_display();
  for (int i = 0; i < 100; ++i) {
    const auto active = x11::active_window(display.get());
    if (active && active->id == window) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

using WorkspaceTest = DesktopTest;

TEST_F(WorkspaceTest, FrontmostApplicationIsTheActiveWindowsClassUnlessItIsOurs) {
  platform::LinuxWorkspace workspace;
  EXPECT_EQ(workspace.accessibility_permission(), capture::Permission::not_needed);

  SelectionAppProcess app({"--class", "TobrinProbe"}, false);
  const unsigned long app_window = app.wait_ready();
  ASSERT_NE(app_window, 0U);
  ASSERT_TRUE(becomes_active(app_window));
  EXPECT_EQ(workspace.frontmost_app_name(), "TobrinProbe");

  // A window of this very process, as the card or the panel would be.
  const x11::DisplayPtr display = x11::open_display();
  const Window own =
      XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 200, 100, 0, 0, 0);
  XClassHint hint{};
  // XClassHint takes non-const pointers, so the names live in strings that can be modified.
  std::string name = "tobrin";
  std::string app_class = "Tobrin";
  hint.res_name = name.data();
  hint.res_class = app_class.data();
  XSetClassHint(display.get(), own, &hint);
  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so an int would be
  // misread.
  const long pid = ::getpid();
  XChangeProperty(display.get(), own, x11::intern(display.get(), "_NET_WM_PID"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);  // NOLINT
  XMapRaised(display.get(), own);
  XSync(display.get(), False);
  activate_window(own);
  ASSERT_TRUE(becomes_active(own));
  // The window has a class, "Tobrin", yet no name is reported, because its process id is ours.
  EXPECT_EQ(workspace.frontmost_app_name(), std::nullopt);
  XDestroyWindow(display.get(), own);
  XSync(display.get(), False);
}

}  // namespace
}  // namespace tobrin::testing
