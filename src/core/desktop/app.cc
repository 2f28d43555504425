#include "core/desktop/app.h"

#include <utility>

namespace tobrin::desktop {

App::App(AppConfig app_config, PlatformParts parts, runtime::TaskRuntime& task_runtime,
         ports::SessionStore& store, std::filesystem::path settings_path,
         settings::Settings settings, SteadyNow steady_now)
    : config(std::move(app_config)),
      platform(parts),
      runtime(task_runtime),
      net_client(config.request_time_limit),
      service(net_client, api::api_base_for(config.api_origin)),
      session(service, store, runtime.blocking_executor()),
      api(service, session),
      state(std::move(settings_path), std::move(settings)),
      tasks(runtime.executor()),
      now(std::move(steady_now)) {}

App::~App() {
  end_background_work();
  activity.wait_idle();
}

void App::end_background_work() {
  // Nothing may hold the exit up: not a connect waiting for the browser, a
  // card job being polled, or a service that never answers.
  tasks.cancel_all();
  net_client.stop();
}

}  // namespace tobrin::desktop
