/*
 * Keeps GTK and WebKit running while a test waits. spin_until iterates the default main loop
 * between checks of a condition, and the pauses, page scripts and child exits here are built on
 * it, so these helpers belong on the thread that runs GTK. ensure_gtk has to come before anything
 * that needs the display; ensure_window_manager calls it itself. A wait that runs out shows as
 * false or nullopt, which the caller has to check.
 */
#include "shell_test_support.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <memory>
#include <thread>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tobrin::test {

void ensure_gtk() {
  // The initializer runs once, but each call checks its result, so every test without a display
  // fails. The variables must be set before GTK starts; FALSE keeps a value the environment
  // already has.
  static const bool initialized = [] {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  ASSERT_TRUE(initialized) << "no X display; run under scripts/with-desktop";
}

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return done();
    }
    // The iteration does not block, so the deadline is checked even when no event arrives. The
    // sleep keeps an idle wait from using a whole processor.
    if (g_main_context_iteration(nullptr, FALSE) == FALSE) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

void spin_for(std::chrono::milliseconds time) {
  spin_until([] { return false; }, time);
}

std::optional<std::string> run_in_page(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool finished = false;
    std::optional<std::string> text;
  };
  // Shared with the callback, which may come after a timed-out wait.
  auto outcome = std::make_shared<Outcome>();
  // The inner function lets the body use return and await. "return 1 + 1;" answers "2", and a body
  // without a return answers "undefined".
  const std::string wrapped = "return String(await (async () => {" + body + "})());";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the heap copy made for this call, which keeps the Outcome alive even when
        // run_in_page has already returned.
        std::unique_ptr<std::shared_ptr<Outcome>> held(
            static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome* out = held->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          out->text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          ADD_FAILURE() << "script failed: " << (error != nullptr ? error->message : "?");
          g_clear_error(&error);
        }
        out->finished = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  // Generous: a loaded machine may take long to start the first web process.
  spin_until([&] { return outcome->finished; }, std::chrono::seconds(30));
  return outcome->text;
}

bool wait_for_probe(WebKitWebView* view) {
  return spin_until(
      [view] {
        if (webkit_web_view_is_loading(view)) {
          return false;
        }
        // This spins the main loop again inside the outer wait, and its own limit may carry the
        // whole wait past 30 seconds.
        auto ready = run_in_page(view, "return window.probe?.ready === true;");
        return ready == "true";
      },
      std::chrono::seconds(30));
}

ChildProcess::ChildProcess(std::vector<std::string> argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (auto& arg : argv) {
    args.push_back(arg.data());
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
    pid_ = pid;
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  std::optional<int> result;
  spin_until(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          // Once reaped, the pid may go to another process, so the destructor must not signal it.
          reaped_ = true;
          // An exit with 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
          result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        }
        return false;
      },
      limit);
  return result;
}

std::optional<int> run_command(std::vector<std::string> argv) {
  ChildProcess child(std::move(argv));
  return child.wait();
}

bool ensure_window_manager() {
  ensure_gtk();
  static std::optional<ChildProcess> openbox;
  if (window_manager_running()) {
    return true;
  }
  openbox.emplace(std::vector<std::string>{"openbox", "--sm-disable"});
  return openbox->started() && spin_until(window_manager_running, std::chrono::seconds(10));
}

}  // namespace tobrin::test

namespace tobrin::test {

void screenshot(const std::string& name) {
  const std::string folder = std::string(TOBRIN_SOURCE_DIR) + "/test-artifacts/shell";
  g_mkdir_with_parents(folder.c_str(), 0755);
  spin_for(std::chrono::milliseconds(300));  // let the windows paint
  EXPECT_EQ(run_command({"import", "-window", "root", folder + "/" + name + ".png"}), 0);
}

}  // namespace tobrin::test
