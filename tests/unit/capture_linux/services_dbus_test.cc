/*
 * Tests the D-Bus entry from end to end: a probe application takes the focus, a separate gdbus
 * process calls the method on the session bus, and the capture handed to the installed handler is
 * compared field by field. The test thread itself turns the main context that serves the call.
 */
#include "platform/linux/services_dbus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "core/capture/services_entry.h"
#include "desktop_fixture.h"
#include "platform/linux/workspace_linux.h"

namespace tobrin::testing {
namespace {

using namespace std::chrono_literals;

// Returns nothing on timeout, so callers test the condition again afterwards. Iteration does not
// block, which keeps the limit effective when no event arrives.
void iterate_until(GMainContext* context, const std::function<bool()>& done,
                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(context, FALSE);
    std::this_thread::sleep_for(5ms);
  }
}

using ServicesDbusTest = DesktopTest;

TEST_F(ServicesDbusTest, GdbusCallPresentsTheTrimmedTextAsAServiceCapture) {
  // The class given here is expected back as the capture's app name.
  SelectionAppProcess app({"--class", "TobrinProbe"}, false);
  ASSERT_NE(app.wait_ready(), 0U);

  platform::LinuxWorkspace workspace;
  capture::ServicesEntry entry(workspace);
  std::vector<capture::Capture> presented;
  entry.install([&](capture::Capture c) { presented.push_back(std::move(c)); });

  GMainContext* context = g_main_context_new();
  // GIO delivers asynchronous results to the thread-default context, so it is pushed before the
  // entry is created. The inner scope destroys the entry before the context is popped and
  // released.
  g_main_context_push_thread_default(context);
  {
    platform::DbusServicesEntry dbus(entry);
    iterate_until(
        context, [&] { return dbus.exported(); }, 5s);
    ASSERT_TRUE(dbus.exported());

    GError* error = nullptr;
    GSubprocess* call = g_subprocess_new(
        G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error, "gdbus", "call", "--session", "--dest",
        build::bundle_id.data(), "--object-path", "/app/tobrin/desktop", "--method",
        "app.tobrin.desktop.Services.AddToTobrin", "  word  ", nullptr);
    ASSERT_NE(call, nullptr) << (error != nullptr ? error->message : "");
    bool finished = false;
    // A blocking wait would stop this thread from iterating the context while gdbus waits for its
    // answer.
    g_subprocess_wait_async(
        call, nullptr,
        [](GObject* /*source*/, GAsyncResult* /*result*/, gpointer done) {
          *static_cast<bool*>(done) = true;
        },
        &finished);
    iterate_until(
        context, [&] { return finished; }, 10s);
    EXPECT_TRUE(finished);
    // The exit status may only be asked for after a normal exit, hence the order of the two
    // checks.
    EXPECT_TRUE(g_subprocess_get_if_exited(call) && g_subprocess_get_exit_status(call) == 0);
    g_object_unref(call);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  ASSERT_EQ(presented.size(), 1U);
  EXPECT_EQ(presented[0], (capture::Capture{.bounds = std::nullopt,
                                            .text = "word",
                                            .context = std::nullopt,
                                            .app = "TobrinProbe",
                                            .permission = capture::Permission::not_needed,
                                            .via = capture::CaptureVia::service}));
}

}  // namespace
}  // namespace tobrin::testing
