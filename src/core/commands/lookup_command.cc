/*
 * Runs one lookup as a coroutine: it checks the arguments, posts the job, polls until the job
 * leaves "queued" or "running", then hands back the first card. The latest answer is the state of
 * the loop and is replaced by each poll. A failed request ends the coroutine at once, so `*job` is
 * dereferenced only while it holds a value.
 */
#include "core/commands/lookup_command.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "core/api/api_error.h"
#include "core/commands/record_id.h"
#include "core/desktop/press_steps.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"

namespace tobrin::commands {
namespace {

CommandResult rejected(api::ApiError kind) {
  return tl::unexpected(std::string(api::error_kind_text(kind)));
}

// An odd answer, such as an array or a status that is no string, counts as finished; it ends the
// polling, and first_card then finds nothing in it.
bool unfinished(const nlohmann::ordered_json& job) {
  if (!job.is_object()) {
    return false;
  }
  auto status = job.find("status");
  return status != job.end() && status->is_string() &&
         (*status == "queued" || *status == "running");
}

// The first card of a finished job.
std::optional<nlohmann::ordered_json> first_card(const nlohmann::ordered_json& job) {
  if (!job.is_object()) {
    return std::nullopt;
  }
  auto status = job.find("status");
  auto cards = job.find("cards");
  if (status == job.end() || *status != "done" || cards == job.end() || !cards->is_array() ||
      cards->empty()) {
    return std::nullopt;
  }
  return cards->front();
}

}  // namespace

asio::awaitable<CommandResult> lookup_command(desktop::App& app, std::string notebook_id,
                                              std::string headword,
                                              std::optional<std::string> hint) {
  // Trimming serves the blank test only; the headword is counted and sent as it came.
  if (!is_record_id(notebook_id) || text::trim_white_space(headword).empty() ||
      text::count_chars(headword) > headword_limit) {
    co_return rejected(api::ApiError::error);
  }
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["notebookId"] = notebook_id;
  body["words"] = nlohmann::ordered_json::array({headword});
  // An overlong hint is shortened, where an overlong headword is refused; without a hint the key
  // is left out of the body.
  if (hint) {
    body["hint"] = text::truncate_chars(*hint, hint_limit);
  }
  desktop::note_press_step(app, desktop::PressStep::lookup_sent);
  auto job =
      co_await app.api.send_api_request(api::HttpMethod::post, "/ai/cards", std::move(body), true);
  if (!job) {
    co_return rejected(job.error());
  }

  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The wait comes before the request, so a job that stays "queued" costs 40 waits and 41 requests
  // with the post, and then ends in ai_unavailable below.
  for (int polls = 0; polls < max_card_polls && unfinished(*job); ++polls) {
    timer.expires_after(app.config.poll_interval);
    co_await timer.async_wait(asio::use_awaitable);
    auto id = job->find("id");
    if (id == job->end() || !id->is_string()) {
      co_return rejected(api::ApiError::ai_unavailable);
    }
    job = co_await app.api.send_api_request(
        api::HttpMethod::get, "/ai/jobs/" + id->get<std::string>(), std::nullopt, false);
    if (!job) {
      co_return rejected(job.error());
    }
  }
  desktop::note_press_step(app, desktop::PressStep::answer_received);
  if (auto card = first_card(*job)) {
    co_return std::move(*card);
  }
  co_return rejected(api::ApiError::ai_unavailable);
}

}  // namespace tobrin::commands
