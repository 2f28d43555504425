// POST /ai/cards and GET /ai/jobs/<id>.
#include "core/text/captured_text.h"
#include "core/text/utf8.h"
#include "ids.h"
#include "request_body.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// The error messages below repeat these three limits as text and must be changed along with them.
constexpr std::size_t max_words = 10;
constexpr std::size_t max_word_chars = 100;
constexpr std::size_t max_hint_chars = 1000;

}  // namespace

Reply create_card_job(ServiceCore& core, const httplib::Request& request) {
  auto body = read_json_object(request);
  if (!body) {
    return body.error();
  }
  const auto notebook_id = body->find("notebookId");
  if (notebook_id == body->end() || !notebook_id->is_string()) {
    return error_reply(400, "invalid_request", "\"notebookId\" must be a string.");
  }
  if (core.store.find_notebook(notebook_id->get_ref<const std::string&>()) == nullptr) {
    return error_reply(404, "notebook_not_found", "There is no notebook with this id.");
  }
  const auto words = body->find("words");
  if (words == body->end() || !words->is_array() || words->empty() || words->size() > max_words) {
    return error_reply(400, "invalid_request", "\"words\" must be an array of 1 to 10 strings.");
  }
  // Stays local until every check has passed, so one bad word refuses the whole request and leaves
  // no job behind.
  Job job;
  for (const auto& word : *words) {
    // is_string has to come first because get_ref throws on another type. The length is that of
    // the untrimmed word: 99 letters with a space on each side make 101 characters and are
    // refused.
    if (!word.is_string() || text::trim_white_space(word.get_ref<const std::string&>()).empty() ||
        text::count_chars(word.get_ref<const std::string&>()) > max_word_chars) {
      return error_reply(400, "invalid_request",
                         "Each word must be a non-blank string of at most 100 characters.");
    }
    job.words.push_back(word.get<std::string>());
  }
  if (const auto hint = body->find("hint"); hint != body->end()) {
    if (!hint->is_string() ||
        text::count_chars(hint->get_ref<const std::string&>()) > max_hint_chars) {
      return error_reply(400, "invalid_request",
                         "\"hint\" must be a string of at most 1000 characters.");
    }
  }
  // Outcome and immediacy are copied into the job and stay fixed for it, whereas poll_card_job
  // reads the step time afresh on each poll.
  const JobRules rules = core.controls.job_rules();
  job.id = new_record_id();
  job.notebook_id = notebook_id->get<std::string>();
  job.outcome = rules.outcome;
  job.immediate = rules.immediate;
  for (const auto& word : job.words) {
    // A word that no source knows is left out without an error, so three words with one unknown
    // give two cards.
    if (auto card = core.cards.card_for(word)) {
      // The headword is the user's spelling, trimmed: " Book " gives "Book". update overwrites
      // members of the same name, so a "headword" in the card itself would win.
      Json headed = {{"headword", std::string(text::trim_white_space(word))}};
      headed.update(*card);
      job.cards.push_back(std::move(headed));
    }
  }
  // The job is queued once its card is made, so its steps count from here.
  job.created = ServiceCore::now();
  job.created_at = now_iso8601();
  // `job` is moved from here; only `added` may be used after this.
  const Job& added = core.jobs.add(std::move(job));
  return json_reply(202, job_view(added, ServiceCore::now(), rules.step_time));
}

Reply poll_card_job(ServiceCore& core, std::string_view job_id) {
  Job* job = core.jobs.find(job_id);
  if (job == nullptr) {
    return error_reply(404, "job_not_found", "There is no job with this id.");
  }
  // This GET changes the job, so it relies on the lock held by handle_api. Counting first lets the
  // view include this poll.
  ++job->polls;
  return json_reply(200, job_view(*job, ServiceCore::now(), core.controls.job_rules().step_time));
}

}  // namespace tobrin::devservice
