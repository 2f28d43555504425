/*
 * Adds words through the service and keeps the local list of recent ones. An add runs in order:
 * check the input, post it, read the new id, then record the word locally, where the last step
 * cannot change the answer. The recent list lives in the shared settings, so both the update and
 * the reading of it take the settings lock. Typed text takes another path: it becomes a capture
 * and is shown on the card without any request from here.
 */
#include "core/commands/word_commands.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "core/api/api_error.h"
#include "core/commands/json_records.h"
#include "core/commands/recent_list.h"
#include "core/commands/record_id.h"
#include "core/desktop/capture_flow.h"
#include "core/desktop/panel_window.h"
#include "core/geometry/panel_state.h"
#include "core/runtime/task_runtime.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_json.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"
#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

std::string error_text() {
  return std::string(api::error_kind_text(api::ApiError::error));
}

// Requires an object with a headword that is not blank after trimming. The memo may be missing,
// but when present it must be a string, so an explicit null is refused; a count of exactly 500
// passes and 501 does not.
bool word_is_valid(const nlohmann::ordered_json& word) {
  if (!word.is_object()) {
    return false;
  }
  auto headword = word.find("headword");
  if (headword == word.end() || !headword->is_string() ||
      text::trim_white_space(headword->get_ref<const std::string&>()).empty()) {
    return false;
  }
  auto memo = word.find("memo");
  return memo == word.end() ||
         (memo->is_string() &&
          text::count_chars(memo->get_ref<const std::string&>()) <= memo_limit);
}

// Expects a non-empty array whose first element is an object with a string id, matching the single
// item that was posted. The shape is tested step by step because the answer comes from outside,
// and any other form gives nullopt.
std::optional<std::string> new_word_id(const nlohmann::ordered_json& answer) {
  if (!answer.is_array() || answer.empty() || !answer.front().is_object()) {
    return std::nullopt;
  }
  auto id = answer.front().find("id");
  if (id == answer.front().end() || !id->is_string()) {
    return std::nullopt;
  }
  return id->get<std::string>();
}

std::uint64_t now_ms() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which becomes 0 instead of wrapping to a huge
  // unsigned value.
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

// The recent-list update; true when it was saved. The file is written with
// the settings lock held, so it runs on the blocking pool.
bool remember_recent_word(desktop::App& app, const settings::RecentWord& entry) {
  // The guard lives until the return, so no other holder of the lock can change the settings
  // between the list update and the write.
  auto current = app.state.current_settings.lock();
  if (!current) {
    return false;
  }
  (*current)->recent = with_recent_word((*current)->recent, entry);
  return settings::save_settings(app.state.settings_path, **current).has_value();
}

}  // namespace

asio::awaitable<CommandResult> add_word_command(desktop::App& app, std::string notebook_id,
                                                nlohmann::ordered_json word) {
  // The notebook identifier is checked as well because it is joined into the request path below.
  if (!word_is_valid(word) || !is_record_id(notebook_id)) {
    co_return tl::unexpected(error_text());
  }
  // Copied out before the word is moved into the body, since the recent entry still needs it after
  // the request. Only this copy is trimmed; the posted word keeps its spacing.
  const std::string headword(
      text::trim_white_space(word["headword"].get_ref<const std::string&>()));
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // The word goes on as the page wrote it: its keys in their order.
  body["items"] = nlohmann::ordered_json::array({std::move(word)});
  auto answer = co_await app.api.send_api_request(
      api::HttpMethod::post, "/notebooks/" + notebook_id + "/words", std::move(body), true);
  if (!answer) {
    co_return tl::unexpected(std::string(api::error_kind_text(answer.error())));
  }
  auto id = new_word_id(*answer);
  if (!id) {
    co_return tl::unexpected(error_text());
  }
  // The user is asked for after the request, as the entry is filed under the id of whoever is
  // signed in by then. Without a user the word is still added, just not remembered.
  if (auto user = co_await app.session.current_user()) {
    const settings::RecentWord entry{*id, headword, notebook_id, user->id, now_ms()};
    const bool saved =
        co_await runtime::run_blocking(app.runtime.blocking_executor(),
                                       [&app, &entry] { return remember_recent_word(app, entry); });
    if (saved) {
      app.platform.events.emit("recent:changed");
    }
  }
  co_return *id;
}

asio::awaitable<CommandResult> recent_command(desktop::App& app) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  auto user = co_await app.session.current_user();
  if (!user) {
    co_return out;
  }
  // The matching entries are collected in a block of their own so that the lock is released before
  // the JSON is built. The user was awaited earlier, so the lock is not held across a suspension.
  std::vector<settings::RecentWord> mine;
  {
    auto current = app.state.current_settings.lock();
    if (!current) {
      co_return rejected(Rejection::lock);
    }
    mine = recent_words_of((*current)->recent, user->id);
  }
  for (const auto& word : mine) {
    out.push_back(settings::recent_word_json(word));
  }
  co_return out;
}

CommandResult panel_add_command(desktop::App& app, const std::string& text) {
  // Normalizing first means blank text returns while the panel is still open, so the user can go
  // on typing.
  auto typed = text::normalize_captured_text(text);
  if (!typed) {
    return tl::unexpected(error_text());
  }
  const auto permission = app.platform.workspace.accessibility_permission();
  const auto icon_rect = geometry::read_panel_state(app.panel_state).icon_rect;
  // The panel goes before the card is presented, and without a focus return, since the card
  // follows at once.
  desktop::hide_panel_window(app, false);
  capture::Capture typed_capture;
  typed_capture.bounds = icon_rect;
  typed_capture.text = std::move(typed);
  typed_capture.permission = permission;
  typed_capture.via = capture::CaptureVia::typed;
  desktop::present_capture(app, std::move(typed_capture));
  return nullptr;
}

}  // namespace tobrin::commands
