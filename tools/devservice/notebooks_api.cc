// GET /notebooks and the words of a notebook.
#include <set>

#include "case_fold.h"
#include "core/commands/record_id.h"
#include "core/text/captured_text.h"
#include "core/text/utf8.h"
#include "ids.h"
#include "request_body.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// The error messages below spell these limits out as text, so a change here needs one there too.
constexpr std::size_t max_items = 100;
constexpr std::size_t max_headword_chars = 1000;
constexpr std::size_t max_memo_chars = 500;

Reply notebook_not_found() {
  return error_reply(404, "notebook_not_found", "There is no notebook with this id.");
}

// Why the word cannot be stored, or an empty string.
std::string word_problem(const Json& word) {
  if (!word.is_object()) {
    return "Each item must be an object.";
  }
  const auto headword = word.find("headword");
  // The order matters: get_ref throws when the value is not a string, so the type is tested first.
  if (headword == word.end() || !headword->is_string() ||
      text::trim_white_space(headword->get_ref<const std::string&>()).empty()) {
    return "Each item needs a non-blank string \"headword\".";
  }
  if (text::count_chars(headword->get_ref<const std::string&>()) > max_headword_chars) {
    return "A headword may have at most 1000 characters.";
  }
  const auto memo = word.find("memo");
  // A missing memo and a null one are both accepted.
  if (memo != word.end() && !memo->is_null() &&
      (!memo->is_string() ||
       text::count_chars(memo->get_ref<const std::string&>()) > max_memo_chars)) {
    return "\"memo\" must be a string of at most 500 characters.";
  }
  return {};
}

}  // namespace

Reply list_notebooks(ServiceCore& core) {
  Json items = Json::array();
  for (const auto& notebook : core.store.notebooks) {
    items.push_back(notebook_json(notebook));
  }
  return json_reply(200, {{"items", std::move(items)}});
}

Reply list_words(ServiceCore& core, std::string_view notebook_id) {
  const Notebook* notebook = core.store.find_notebook(notebook_id);
  if (notebook == nullptr) {
    return notebook_not_found();
  }
  return json_reply(200, {{"items", notebook->words}});
}

Reply add_words(ServiceCore& core, const httplib::Request& request, std::string_view notebook_id) {
  // A malformed id gets the same 404 as an unknown one, without a search of the store. The
  // notebook is settled before the body is read, so an unknown notebook with a bad body also
  // answers 404.
  Notebook* notebook =
      commands::is_record_id(notebook_id) ? core.store.find_notebook(notebook_id) : nullptr;
  if (notebook == nullptr) {
    return notebook_not_found();
  }
  auto body = read_json_object(request);
  if (!body) {
    return body.error();
  }
  const auto items = body->find("items");
  if (items == body->end() || !items->is_array() || items->empty() || items->size() > max_items) {
    return error_reply(400, "invalid_request", "\"items\" must be an array of 1 to 100 words.");
  }
  // Holds the folded keys of the stored words and then of this request's words, so one set catches
  // clashes with either. "Apple" followed by " apple " gives the key "apple" twice, and the second
  // insert fails with 409.
  std::set<std::string> taken;
  for (const auto& word : notebook->words) {
    taken.insert(headword_key(word.value("headword", "")));
  }
  // This pass only checks. A fault in the third item returns before anything is stored, so a
  // request adds all its words or none.
  for (const auto& word : *items) {
    if (const std::string problem = word_problem(word); !problem.empty()) {
      return error_reply(400, "invalid_request", problem);
    }
    if (!taken.insert(headword_key(word["headword"].get<std::string>())).second) {
      return error_reply(409, "duplicate_headword", "This notebook already has this headword.");
    }
  }
  Json answer = Json::array();
  for (const auto& item : *items) {
    // The copy keeps whatever other fields the client sent, while id, notebookId and createdAt are
    // overwritten with the service's own values.
    Json word = item;
    word["id"] = new_record_id();
    word["notebookId"] = notebook->id;
    word["createdAt"] = now_iso8601();
    // The answer takes its fields from `word` before the move below empties it.
    answer.push_back({{"id", word["id"]},
                      {"headword", word["headword"]},
                      {"notebookId", notebook->id},
                      {"createdAt", word["createdAt"]}});
    notebook->words.push_back(std::move(word));
  }
  // Called once, after all words are in, rather than once per word.
  core.persist();
  return json_reply(201, answer);
}

}  // namespace tobrin::devservice
