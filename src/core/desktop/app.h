// The running application as the core sees it: the build's configuration, the
// platform parts, the service client and session, AppState, and the two
// placement records that live beside it. This is the "application handle"
// every command and handler receives; the shell creates it through the setup
// step (core/desktop/setup.h) and keeps it until the process ends.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/api/net_client.h"
#include "core/api/send_api_request.h"
#include "core/api/service_client.h"
#include "core/desktop/activity.h"
#include "core/desktop/app_config.h"
#include "core/desktop/app_state.h"
#include "core/desktop/platform_parts.h"
#include "core/desktop/press_steps.h"
#include "core/geometry/panel_state.h"
#include "core/geometry/popup_placement.h"
#include "core/ports/session_store.h"
#include "core/runtime/task_group.h"
#include "core/runtime/task_runtime.h"
#include "core/session/session.h"
#include "core/util/thread_checker.h"

namespace tobrin::desktop {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

class App {
 public:
  // `runtime` and `store` must outlive the App.
  App(AppConfig app_config, PlatformParts parts, runtime::TaskRuntime& task_runtime,
      ports::SessionStore& store, std::filesystem::path settings_path, settings::Settings settings,
      SteadyNow steady_now = &std::chrono::steady_clock::now);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Quitting: cancels the background work this App started (commands on
  // the runtime, transfers under way) and waits until all of it, capture
  // threads included, has ended.
  ~App();

  // The quit's first half, also for a harness that ends as the program
  // does: cancels the asynchronous commands and ends the transfers under
  // way, without waiting. Main thread only.
  void end_background_work();

  const AppConfig config;
  PlatformParts platform;
  runtime::TaskRuntime& runtime;
  api::NetClient net_client;
  api::ServiceClient service;
  session::Session session;
  api::ApiContext api;
  AppState state;
  geometry::PanelStateSlot panel_state;
  geometry::PopupPlacementSlot popup_placement;
  Activity activity;
  // Presses not yet served, the one whose capture runs included: 0 while no
  // capture runs. Further presses during a capture come to one more capture
  // after it (see request_capture).
  std::atomic<int> capture_requests{0};
  // The asynchronous commands, cancelled together when the App ends.
  runtime::TaskGroup tasks;
  const SteadyNow now;
  // Where the steps of a press are noted for a benchmark; none otherwise.
  std::atomic<PressStepLog*> press_steps{nullptr};
  // The thread that built the App: the program's main thread, where the
  // window rules run.
  util::ThreadChecker main_thread;
  // Held weakly by what may answer after the App ended (the desktop
  // answering a shortcut registration), which then does nothing.
  const std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

}  // namespace tobrin::desktop
