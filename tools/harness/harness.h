// The harness: the real core (setup step, commands, window rules, capture)
// over fake platform parts, one input line at a time on the main queue.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/capture/services_entry.h"
#include "core/commands/app_commands.h"
#include "core/desktop/app.h"
#include "core/runtime/task_runtime.h"
#include "line_output.h"
#include "main_queue.h"
#include "observed_session_store.h"
#include "support/fake_hotkeys.h"
#include "support/fake_login_item.h"
#include "support/fake_selection_readers.h"
#include "support/fake_window_shell.h"
#include "support/fake_workspace.h"
#include "support/recording_event_sink.h"
#include "support/recording_url_opener.h"

namespace tobrin::harness {

struct Options {
  std::filesystem::path config_dir;
  desktop::AppConfig config;
};

class Harness {
 public:
  Harness(Options options, LineOutput& out, MainQueue& main);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // One input line; runs on the main queue.
  void handle_line(const std::string& line);
  // True when nothing runs in the background any more.
  bool idle();
  // After the app asked to end: what the program's quit ends at once (a
  // waiting connect, lookups) ends here too.
  void end_background_work();
  // The exit status the app asked for, if it did.
  std::optional<int> exit_requested() const { return windows_.exit_status(); }

 private:
  void control(const nlohmann::ordered_json& line);
  void command(const nlohmann::ordered_json& line);
  void start();
  void error(const std::string& text);

  Options options_;
  LineOutput& out_;
  runtime::TaskRuntime runtime_;
  testing::FakeWindowShell windows_;
  testing::RecordingEventSink events_;
  testing::RecordingUrlOpener urls_;
  testing::FakeHotkeys hotkeys_;
  testing::FakeLoginItem login_item_;
  testing::FakeWorkspace workspace_;
  testing::FakeAccessibilityDesktop accessibility_;
  testing::FakeClipboardDesktop clipboard_;
  ObservedSessionStore store_;
  capture::ServicesEntry services_{workspace_};
  std::unique_ptr<desktop::App> app_;
  std::unique_ptr<commands::AppCommands> commands_;
};

}  // namespace tobrin::harness
