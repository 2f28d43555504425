// A running App over the fake platform parts and the in-process fake
// service, with a hand-moved monotonic clock and a 5 ms card-job poll.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "core/commands/app_commands.h"
#include "core/desktop/app.h"
#include "core/desktop/setup.h"
#include "core/settings/settings_file.h"
#include "support/fake_hotkeys.h"
#include "support/fake_login_item.h"
#include "support/fake_selection_readers.h"
#include "support/fake_service.h"
#include "support/fake_window_shell.h"
#include "support/fake_workspace.h"
#include "support/memory_session_store.h"
#include "support/recording_event_sink.h"
#include "support/recording_url_opener.h"
#include "support/service_fixture.h"

namespace tobrin::testing {

inline const std::string notebook_a = "01HNOTEBOOKAAAAAAAAAAAAAAA";
inline const std::string notebook_b = "01HNOTEBOOKBBBBBBBBBBBBBBB";

// Tests prepare the service's answers and any settings file first, then call start(), then use
// call(). Until start() has succeeded, app_ and commands_ are null and call() must not be used.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() {
    static std::atomic<int> counter{0};
    // The process id and the counter give each fixture its own folder, also when several test
    // processes run at once. A folder left by an earlier process with the same id is removed
    // before use.
    config_dir_ =
        std::filesystem::temp_directory_path() /
        ("tobrin-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(config_dir_);
    service_.on("POST", "/api/v1/auth/refresh", [this](const RecordedRequest&) {
      // Each refresh hands out a new token, access-1, then access-2 and so on, and refreshes_
      // tells a test how many were asked for.
      const int n = ++refreshes_;
      return FakeReply{200,
                       R"({"accessToken":"access-)" + std::to_string(n) + R"(","expiresIn":3600})"};
    });
    // 1440 x 900 with a 25-point menu bar.
    windows_.set_displays({{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1}});
  }

  ~AppFixture() override {
    // The order matters: the commands refer to the App, so they go first, and the App goes before
    // the folder, so that it is not running on a folder that has been deleted.
    commands_.reset();
    app_.reset();
    std::filesystem::remove_all(config_dir_);
  }

  // Writes a settings file before start.
  void write_settings(const settings::Settings& s) {
    ASSERT_TRUE(settings::save_settings(config_dir_ / "settings.json", s));
  }

  // Runs the setup step; the fakes' logs are then emptied unless kept.
  void start(bool keep_logs = false) {
    desktop::AppConfig config;
    config.api_origin = service_.origin();
    config.app_origin = "http://web.example";
    config.version = "0.1.1";
    config.poll_interval = std::chrono::milliseconds(5);
    config.request_time_limit = request_time_limit_;
    config.connect_limit = connect_limit_;
    // Setup receives the fixture's own fakes, so a test can steer and inspect them while the App
    // runs. hotkeys_ fills two places of the platform, and the clock reads now_ on each call, so
    // advance() takes effect at once.
    auto made =
        desktop::run_setup_step({.config = config,
                                 .platform = {windows_, events_, urls_, hotkeys_, hotkeys_,
                                              login_item_, workspace_, accessibility_, clipboard_},
                                 .runtime = runtime_,
                                 .session_store = store_,
                                 .settings_directory = config_dir_,
                                 .services = nullptr,
                                 .now = [this] { return now_.load(); }});
    ASSERT_TRUE(made) << made.error();
    app_ = std::move(*made);
    commands_ = std::make_unique<commands::AppCommands>(*app_);
    // Setup itself leaves entries in the logs. A test that checks those passes true, while others
    // start counting from zero.
    if (keep_logs) {
      return;
    }
    windows_.clear_log();
    events_.clear_log();
    hotkeys_.clear_log();
    login_item_.clear_log();
  }

  commands::CommandResult call(
      std::string_view label, std::string_view name,
      const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
    // Turns the callback into a plain return value by blocking the test thread until the answer is
    // set. A command that never answers hangs the test here.
    std::promise<commands::CommandResult> answer;
    auto result = answer.get_future();
    commands_->invoke(label, name, args,
                      [&answer](commands::CommandResult r) { answer.set_value(std::move(r)); });
    return result.get();
  }

  settings::Settings saved_settings() {
    // Loads the file anew each time, so it shows what was saved and not what the App holds in
    // memory.
    return settings::load_settings(config_dir_ / "settings.json").settings;
  }

  // The load and the store are two separate steps, so only one thread at a time may advance the
  // clock.
  void advance(std::chrono::milliseconds by) { now_ = now_.load() + by; }

  std::atomic<int> refreshes_{0};
  FakeService service_;
  runtime::TaskRuntime runtime_;
  FakeWindowShell windows_;
  RecordingEventSink events_;
  RecordingUrlOpener urls_;
  FakeHotkeys hotkeys_;
  FakeLoginItem login_item_;
  FakeWorkspace workspace_;
  FakeAccessibilityDesktop accessibility_;
  FakeClipboardDesktop clipboard_;
  MemorySessionStore store_{stored_session()};
  // Starts one hour after the clock's epoch and stands still until advance() is called.
  std::atomic<std::chrono::steady_clock::time_point> now_{
      std::chrono::steady_clock::time_point(std::chrono::hours(1))};
  std::filesystem::path config_dir_;
  // The App's limits, read by start().
  std::chrono::milliseconds request_time_limit_{std::chrono::seconds(5)};
  std::chrono::seconds connect_limit_{600};
  // Declared after the fakes and the runtime, since members are destroyed in reverse order and the
  // App must go before the parts it uses.
  std::unique_ptr<desktop::App> app_;
  std::unique_ptr<commands::AppCommands> commands_;
};

}  // namespace tobrin::testing
