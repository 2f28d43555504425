/*
 * Calls the D-Bus service from separate gdbus client processes and checks which captures reach the
 * installed handler. Each test collects captures in a vector, makes a main context of its own the
 * thread default, builds the D-Bus entry under it, and iterates the context by hand while a client
 * runs. The order matters: the context is pushed before the entry exists and popped after the
 * entry is gone. The captures are checked after that teardown.
 */
#include "platform/linux/capture/services_dbus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <vector>

#include "core/capture/services_entry.h"
#include "desktop_fixture.h"
#include "platform/linux/capture/workspace_linux.h"

namespace tobrin::testing {
namespace {

using namespace std::chrono_literals;

// Iterates without blocking, so the limit is checked even when no event arrives. A timeout is not
// reported: callers test their condition again afterwards.
void iterate_until(GMainContext* context, const std::function<bool()>& done,
                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(context, FALSE);
    // The pause keeps the polling from occupying a whole core.
    std::this_thread::sleep_for(5ms);
  }
}

using ServicesDbusTest = DesktopTest;

TEST_F(ServicesDbusTest, GdbusCallPresentsTheTrimmedTextAsAServiceCapture) {
  // The class given here is the name expected back in the capture's app field.
  SelectionAppProcess app({"--class", "TobrinProbe"}, false);
  ASSERT_NE(app.wait_ready(), 0U);

  platform::LinuxWorkspace workspace;
  capture::ServicesEntry entry(workspace);
  std::vector<capture::Capture> presented;
  entry.install([&](capture::Capture c) { presented.push_back(std::move(c)); });

  GMainContext* context = g_main_context_new();
  // GLib delivers asynchronous results to the context that is the thread default when the
  // operation starts, so this push must come before the entry and the subprocess wait.
  g_main_context_push_thread_default(context);
  {
    platform::DbusServicesEntry dbus(entry);
    iterate_until(
        context, [&] { return dbus.exported(); }, 5s);
    ASSERT_TRUE(dbus.exported());

    GError* error = nullptr;
    // The client is started without waiting: a blocking wait would stop this thread from iterating
    // the context.
    GSubprocess* call = g_subprocess_new(
        G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error, "gdbus", "call", "--session", "--dest",
        build::bundle_id.data(), "--object-path", "/app/tobrin/desktop", "--method",
        "app.tobrin.desktop.Services.AddToTobrin", "  word  ", nullptr);
    ASSERT_NE(call, nullptr) << (error != nullptr ? error->message : "");
    bool finished = false;
    // A C callback can't capture, so the flag travels as user data, and it has to outlive the
    // wait.
    g_subprocess_wait_async(
        call, nullptr,
        [](GObject* /*source*/, GAsyncResult* /*result*/, gpointer done) {
          *static_cast<bool*>(done) = true;
        },
        &finished);
    iterate_until(
        context, [&] { return finished; }, 10s);
    EXPECT_TRUE(finished);
    // An exit status means something only after a normal exit, hence the order of the two checks.
    EXPECT_TRUE(g_subprocess_get_if_exited(call) && g_subprocess_get_exit_status(call) == 0);
    g_object_unref(call);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  ASSERT_EQ(presented.size(), 1U);
  // The two spaces on either side of "word" are gone, and no bounds or context come with a service
  // call.
  EXPECT_EQ(presented[0], (capture::Capture{.bounds = std::nullopt,
                                            .screen_bounds = std::nullopt,
                                            .text = "word",
                                            .context = std::nullopt,
                                            .app = "TobrinProbe",
                                            .permission = capture::Permission::not_needed,
                                            .via = capture::CaptureVia::service}));
}

// The session bus admits only its own user: another user's call never
// reaches the entry, while the owner's call right after it does.
TEST_F(ServicesDbusTest, AnotherUsersCallIsRefused) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running a client as another user needs root and setpriv";
  }
  platform::LinuxWorkspace workspace;
  capture::ServicesEntry entry(workspace);
  std::vector<capture::Capture> presented;
  entry.install([&](capture::Capture c) { presented.push_back(std::move(c)); });

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // Empty means that the client didn't start, or didn't exit normally in time. That is kept apart
  // from a refusal, which is a nonzero status.
  std::optional<int> nobody_status;
  std::optional<int> owner_status;
  {
    platform::DbusServicesEntry dbus(entry);
    iterate_until(
        context, [&] { return dbus.exported(); }, 5s);
    ASSERT_TRUE(dbus.exported());

    // Takes a command prefix, so the same gdbus call runs either under setpriv or directly. The
    // vector is a copy, extended anew for each call.
    const auto call = [&](std::vector<const char*> argv, const char* text) -> std::optional<int> {
      for (const char* arg :
           {"gdbus", "call", "--session", "--dest", build::bundle_id.data(), "--object-path",
            "/app/tobrin/desktop", "--method", "app.tobrin.desktop.Services.AddToTobrin"}) {
        argv.push_back(arg);
      }
      argv.push_back(text);
      // g_subprocess_newv finds the end of the arguments by this null.
      argv.push_back(nullptr);
      GError* error = nullptr;
      GSubprocess* process =
          g_subprocess_newv(argv.data(),
                            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                          G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                            &error);
      if (process == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
      }
      bool finished = false;
      g_subprocess_wait_async(
          process, nullptr,
          [](GObject* /*source*/, GAsyncResult* /*result*/, gpointer done) {
            *static_cast<bool*>(done) = true;
          },
          &finished);
      iterate_until(
          context, [&] { return finished; }, 15s);
      std::optional<int> status;
      if (finished && g_subprocess_get_if_exited(process)) {
        status = g_subprocess_get_exit_status(process);
      }
      g_object_unref(process);
      return status;
    };
    nobody_status = call(
        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, "from nobody");
    // The owner's call comes second to show that the service was still answering when the first
    // was refused.
    owner_status = call({}, "from owner");
    iterate_until(
        context, [&] { return !presented.empty(); }, 5s);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  // Without this check, a client that never ran could pass for a refused one.
  ASSERT_TRUE(nobody_status);
  EXPECT_NE(*nobody_status, 0);
  EXPECT_EQ(owner_status, 0);
  ASSERT_EQ(presented.size(), 1U);
  EXPECT_EQ(presented[0].text, "from owner");
}

}  // namespace
}  // namespace tobrin::testing
