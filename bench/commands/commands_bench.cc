// Median native cost of two commands, against the in-process fake service:
//  - `state` with 200 notebooks: the whole command minus a bare GET of the
//    same /notebooks answer through the same client;
//  - one add_word recent-list update with its settings save: the update and
//    the file write under the settings lock, alone, and the whole add_word
//    minus a bare POST of the same word.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/commands/app_commands.h"
#include "core/commands/recent_list.h"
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

namespace {

using namespace tobrin;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 200;

// Takes a copy, so sorting leaves the caller's samples in order. It needs at least one sample; 200
// rounds give index 100, the upper of the two middle values.
double median_us(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <class Fn>
double time_us(Fn&& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::string notebooks_json(int count) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
    // The 11-character prefix, 15 padded digits and the closing NUL make 27: i = 7 gives
    // 01HNOTEBOOK000000000000007.
    char id[27];
    std::snprintf(id, sizeof id, "01HNOTEBOOK%015d", i);
    items.push_back({{"id", id},
                     {"title", "Notebook " + std::to_string(i)},
                     {"targetLang", "en"},
                     {"isDefault", i == 150},
                     {"wordCount", i * 3}});
  }
  return nlohmann::ordered_json({{"items", items}}).dump();
}

}  // namespace

// Sets the app up on fakes and a local service, then times each whole command beside the bare
// request it is compared with. Subtracting the two medians leaves the native cost.
int main() {
  testing::FakeService service;
  service.on("POST", "/api/v1/auth/refresh", [](const testing::RecordedRequest&) {
    return testing::FakeReply{200, R"({"accessToken":"a","expiresIn":3600})"};
  });
  service.reply("GET", "/api/v1/notebooks", {{200, notebooks_json(200)}});
  // Counts the words added, so each answer carries a new id: 7 characters and 19 digits, the first
  // ending in 001.
  int added = 0;
  service.on(
      "POST", "/api/v1/notebooks/01HNOTEBOOK000000000000000/words",
      [&added](const testing::RecordedRequest&) {
        return testing::FakeReply{
            201, R"([{"id":"01HWORD)" + std::to_string(1000000000000000000LL + ++added) + R"("}])"};
      });

  // The process id keeps two benchmarks running at once out of each other's directory; remove_all
  // clears what an earlier process with the same id may have left.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tobrin-commands-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The runtime and the fakes are declared before made, so they are destroyed after it.
  runtime::TaskRuntime runtime;
  testing::FakeWindowShell windows;
  testing::RecordingEventSink events;
  testing::RecordingUrlOpener urls;
  testing::FakeHotkeys hotkeys;
  testing::FakeLoginItem login_item;
  testing::FakeWorkspace workspace;
  testing::FakeAccessibilityDesktop accessibility;
  testing::FakeClipboardDesktop clipboard;
  testing::MemorySessionStore store(
      session::Saved{"r", session::User{"01HUSER", "ada@example.com", "Ada"}});
  desktop::AppConfig config;
  config.api_origin = service.origin();
  config.version = "0.1.1";
  auto made =
      desktop::run_setup_step({.config = config,
                               .platform = {windows, events, urls, hotkeys, hotkeys, login_item,
                                            workspace, accessibility, clipboard},
                               .runtime = runtime,
                               .session_store = store,
                               .settings_directory = dir});
  if (!made) {
    std::fprintf(stderr, "setup failed: %s\n", made.error().c_str());
    return 1;
  }
  auto& app = **made;
  commands::AppCommands surface(app);
  // invoke answers through a callback; the promise turns that into a blocking call, so the
  // measured time runs until the answer is there. Waiting also keeps the local promise in place
  // until the callback has set it.
  auto call = [&](const char* label, const char* name, const nlohmann::ordered_json& args) {
    std::promise<commands::CommandResult> answer;
    auto result = answer.get_future();
    surface.invoke(label, name, args,
                   [&answer](commands::CommandResult r) { answer.set_value(std::move(r)); });
    return result.get();
  };
  // Sends one request through the app's own client and blocks for the answer, so the cost of
  // client and connection drops out when this is subtracted from the whole command.
  auto bare = [&](api::HttpMethod method, std::string path, std::optional<json::Json> body) {
    return runtime.block_on(app.api.send_api_request(method, std::move(path), std::move(body),
                                                     method == api::HttpMethod::post));
  };

  // Warm up the connection and the token.
  (void)call("popup", "state", nlohmann::ordered_json::object());

  std::vector<double> state_us, get_us;
  // The two kinds of call alternate, so a change in the machine's load during the run falls on
  // both alike.
  for (int i = 0; i < rounds; ++i) {
    state_us.push_back(
        time_us([&] { (void)call("popup", "state", nlohmann::ordered_json::object()); }));
    get_us.push_back(
        time_us([&] { (void)bare(api::HttpMethod::get, "/notebooks", std::nullopt); }));
  }

  const nlohmann::ordered_json word = {{"headword", "tree"}, {"source", "manual"}};
  // This is the id made for i = 0, the notebook whose words path the fake service was given above.
  const nlohmann::ordered_json args = {{"notebookId", "01HNOTEBOOK000000000000000"},
                                       {"word", word}};
  // Built once from the text of word, before the loop, so the conversion is not timed and both
  // calls send the same word.
  const json::Json body = {{"items", json::Json::array({json::Json::parse(word.dump())})}};
  std::vector<double> add_us, post_us, update_us;
  for (int i = 0; i < rounds; ++i) {
    add_us.push_back(time_us([&] { (void)call("popup", "add_word", args); }));
    post_us.push_back(time_us([&] {
      (void)bare(api::HttpMethod::post, "/notebooks/01HNOTEBOOK000000000000000/words", body);
    }));
    // Each round has a new id and headword, made before the clock starts.
    const settings::RecentWord entry{"01HWORDX" + std::to_string(i), "tree" + std::to_string(i),
                                     "01HNOTEBOOK000000000000000", "01HUSER", 1700000000000};
    // The lock is held from the list change to the end of the save, so taking it and writing the
    // file are both timed.
    update_us.push_back(time_us([&] {
      auto current = app.state.current_settings.lock();
      (*current)->recent = commands::with_recent_word((*current)->recent, entry);
      (void)settings::save_settings(app.state.settings_path, **current);
    }));
  }

  // This is a difference of medians, not a median of differences: 900 whole and 600 bare print as
  // 300 native.
  std::printf("state, 200 notebooks: median %.1f us whole, %.1f us bare GET, native %.1f us\n",
              median_us(state_us), median_us(get_us), median_us(state_us) - median_us(get_us));
  std::printf("add_word: median %.1f us whole, %.1f us bare POST, native %.1f us\n",
              median_us(add_us), median_us(post_us), median_us(add_us) - median_us(post_us));
  std::printf("recent-list update with settings save: median %.1f us\n", median_us(update_us));
  std::filesystem::remove_all(dir);
  return 0;
}
