// Notebooks and words through real HTTP: the list's shape, duplicates,
// unknown notebooks, Idempotency-Key replays, body rules, the data file.
#include <fstream>

#include "service_fixture.h"

namespace tobrin::devservice::testing {
namespace {

constexpr const char* english = "NB0000000000000000000000EN";
constexpr const char* russian = "NB0000000000000000000000RU";

// Json::array keeps the single item in a list, the form in which the endpoint takes words.
Json one_word(const std::string& headword) {
  return {{"items", Json::array({{{"headword", headword}, {"source", "manual"}}})}};
}

class WordsTest : public ServiceFixture {
 protected:
  void start_connected(ServiceOptions options = base_options()) {
    start(std::move(options));
    token_ = connect().access;
  }
  // Sends the token from start_connected(), so that must run first.
  Answer add(const std::string& notebook, const Json& body, const httplib::Headers& extra = {}) {
    return post("/api/v1/notebooks/" + notebook + "/words", body, token_, extra);
  }
  std::string token_;
};

TEST_F(WordsTest, NotebooksComeInTheItemsForm) {
  start_connected();
  const Answer answer = get("/api/v1/notebooks", token_);
  ASSERT_EQ(answer.status, 200);
  const Json& items = answer.json["items"];
  ASSERT_EQ(items.size(), 4U);
  int defaults = 0;
  std::set<std::string> languages;
  for (const auto& notebook : items) {
    const std::string id = notebook["id"];
    EXPECT_EQ(id.size(), 26U);
    // Ids hold only digits and capital letters; a small letter would fail here.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    EXPECT_TRUE(notebook["title"].is_string());
    languages.insert(notebook["targetLang"].get<std::string>());
    defaults += notebook["isDefault"].get<bool>() ? 1 : 0;
  }
  // Exactly one notebook may be the default, so the flags are counted rather than looked for.
  EXPECT_EQ(defaults, 1);
  // Comparing sets checks which languages exist without fixing their order.
  EXPECT_EQ(languages, (std::set<std::string>{"en", "ru", "fa", "ja"}));
}

TEST_F(WordsTest, AddAnswersTheNewIdAndStoresTheWordWhole) {
  start_connected();
  Json body = one_word("serendipity");
  // The memo and meanings go beyond the bare headword, to show that the optional fields of a word
  // are accepted too.
  body["items"][0]["memo"] = "Seen in Firefox";
  body["items"][0]["meanings"] = Json::array({{{"meaning", "luck"}, {"examples", Json::array()}}});
  const Answer answer = add(english, body);
  ASSERT_EQ(answer.status, 201) << answer.body;
  ASSERT_TRUE(answer.json.is_array());
  // The answer is a bare array with an entry for each added word, unlike the lists, which sit
  // under "items".
  const std::string id = answer.json[0]["id"];
  EXPECT_EQ(id.size(), 26U);
  const Answer listed = get(std::string("/api/v1/notebooks/") + english + "/words", token_);
  ASSERT_EQ(listed.json["items"].size(), 1U);
  EXPECT_EQ(listed.json["items"][0]["memo"], "Seen in Firefox");
  EXPECT_EQ(listed.json["items"][0]["id"], id);
  // This reads the first notebook, so it also relies on the English one being listed first.
  EXPECT_EQ(get("/api/v1/notebooks", token_).json["items"][0]["wordCount"], 1);
}

TEST_F(WordsTest, DuplicateHeadwordsAreRefusedCaseInsensitivelyPerNotebook) {
  start_connected();
  ASSERT_EQ(add(english, one_word("Apple")).status, 201);
  ASSERT_EQ(add(russian, one_word("Слово")).status, 201);
  // Each headword differs from the stored one only by case or outer spaces, so both reduce to the
  // same key: "  APPLE " and "Apple" both become "apple".
  const std::pair<const char*, std::string> duplicates[] = {
      {english, "apple"}, {english, "  APPLE "}, {russian, "слово"}, {russian, "СЛОВО"}};
  for (const auto& [notebook, headword] : duplicates) {
    const Answer answer = add(notebook, one_word(headword));
    EXPECT_EQ(answer.status, 409) << headword;
    EXPECT_EQ(answer.json["code"], "duplicate_headword") << headword;
  }
  // The same headword in another notebook is a new word.
  EXPECT_EQ(add(russian, one_word("apple")).status, 201);
  // Two equal headwords in one request add neither.
  Json twice = one_word("pear");
  // "PEAR" has the same key as the "pear" already in the body, so the clash is inside the request
  // and not with a stored word.
  twice["items"].push_back({{"headword", "PEAR"}});
  EXPECT_EQ(add(english, twice).status, 409);
  // This would be 409 if the refused request had stored its first item, so a request is added
  // whole or not at all.
  EXPECT_EQ(add(english, one_word("pear")).status, 201);
}

TEST_F(WordsTest, UnknownNotebookIs404NotebookNotFound) {
  start_connected();
  // The second id is the English one in small letters: ids, unlike headwords, are compared with
  // case.
  for (const std::string notebook : {"NB0000000000000000000000XX", "nb0000000000000000000000en"}) {
    const Answer answer = add(notebook, one_word("x"));
    EXPECT_EQ(answer.status, 404) << notebook;
    EXPECT_EQ(answer.json["code"], "notebook_not_found") << notebook;
  }
}

TEST_F(WordsTest, IdempotencyKeyReplaysTheFirstAnswer) {
  start_connected();
  const httplib::Headers key = {{"Idempotency-Key", "6f1c0a56-7a43-4c1e-9d0e-0b5e8f7c2a11"}};
  const Answer first = add(english, one_word("replay"), key);
  ASSERT_EQ(first.status, 201);
  const Answer second = add(english, one_word("replay"), key);
  // Run anew, this request would be a duplicate and give 409. The 201 shows that the first answer
  // was returned without adding the word again.
  EXPECT_EQ(second.status, 201);
  EXPECT_EQ(second.json, first.json);
  EXPECT_EQ(second.headers.find("Idempotent-Replayed")->second, "true");
  EXPECT_EQ(
      get(std::string("/api/v1/notebooks/") + english + "/words", token_).json["items"].size(), 1U);
  // Without the key the same word is a duplicate.
  EXPECT_EQ(add(english, one_word("replay")).status, 409);
  // The same key with another body is refused, and adds nothing.
  EXPECT_EQ(add(english, one_word("other"), key).status, 422);
  // Accepted as new, so the 422 before it stored nothing.
  EXPECT_EQ(add(english, one_word("other")).status, 201);
}

TEST_F(WordsTest, RefusalsAreNotRemembered) {
  start_connected();
  const httplib::Headers key = {{"Idempotency-Key", "k-1"}};
  ASSERT_EQ(add(english, one_word("later")).status, 201);
  // The word was stored without a key, so this is the first request under "k-1", and it is refused
  // as an ordinary duplicate.
  EXPECT_EQ(add(english, one_word("later"), key).status, 409);
  // A 401 first and a retry with a fresh token must not replay the 401.
  const Answer refused = post(std::string("/api/v1/notebooks/") + english + "/words",
                              one_word("fresh"), "stale-token", {{"Idempotency-Key", "k-2"}});
  EXPECT_EQ(refused.status, 401);
  // The same key and body now succeed. Had the 401 been kept under the key, the client could never
  // get past it by signing in again.
  EXPECT_EQ(add(english, one_word("fresh"), {{"Idempotency-Key", "k-2"}}).status, 201);
}

TEST_F(WordsTest, BodiesMustBeSaneJson) {
  start_connected();
  const std::string path = std::string("/api/v1/notebooks/") + english + "/words";
  // Each case gives body, content type, status and error code. Text that is not a JSON object is
  // "invalid_json", and so are a repeated key and a lone surrogate, which a lenient parser might
  // let through. An object with wrong contents is "invalid_request", for example an empty list, a
  // blank headword, a numeric memo or one of 501 characters. The body of over 70,000 bytes is
  // refused for its size with 413.
  const std::tuple<std::string, std::string, int, std::string> cases[] = {
      {R"({"items":[{"headword":"a"}]})", "text/plain", 400, "unsupported_media_type"},
      {R"({"items":)", "application/json", 400, "invalid_json"},
      {"[1]", "application/json", 400, "invalid_json"},
      {R"({"items":[],"items":[]})", "application/json", 400, "invalid_json"},
      {R"({"items":[{"headword":"\ud800"}]})", "application/json", 400, "invalid_json"},
      {R"({"items":[]})", "application/json", 400, "invalid_request"},
      {R"({"items":[{"headword":"   "}]})", "application/json", 400, "invalid_request"},
      {R"({"items":[{"headword":"a","memo":5}]})", "application/json", 400, "invalid_request"},
      {R"({"items":[{"headword":"a","memo":")" + std::string(501, 'm') + R"("}]})",
       "application/json", 400, "invalid_request"},
      {R"({"items":[{"headword":"a","pad":")" + std::string(70000, 'p') + R"("}]})",
       "application/json", 413, "payload_too_large"},
  };
  for (const auto& [body, type, status, code] : cases) {
    const Answer answer = post_raw(path, body, type, token_);
    // The body is cut to 60 characters so that a failure in the largest case does not flood the
    // log.
    EXPECT_EQ(answer.status, status) << body.substr(0, 60);
    EXPECT_EQ(answer.json["code"], code) << body.substr(0, 60);
  }
  // A charset parameter after the media type must not make it unsupported.
  EXPECT_EQ(
      post_raw(path, R"({"items":[{"headword":"a"}]})", "application/json; charset=utf-8", token_)
          .status,
      201);
}

TEST_F(WordsTest, NonAsciiHeadwordsRoundTrip) {
  start_connected();
  const std::string words[] = {"слово", "کتاب", "言葉", "naïve"};
  for (const auto& word : words) {
    const Answer answer = add(russian, one_word(word));
    ASSERT_EQ(answer.status, 201) << word;
    // The headword comes back as it was typed. Folding serves only the duplicate check and must
    // not alter the stored text.
    EXPECT_EQ(answer.json[0]["headword"], word);
  }
}

TEST_F(WordsTest, WordsSurviveARestartWithADataFile) {
  const auto file = temp_path("words_restart.json");
  // A file left by an earlier run with the same process id would otherwise be loaded, and the
  // first add could fail as a duplicate.
  std::filesystem::remove(file);
  ServiceOptions options = base_options();
  options.data_file = file;
  start_connected(options);
  ASSERT_EQ(add(english, one_word("durable")).status, 201);
  // The first service must be stopped before a second one opens the same file.
  service_->stop();
  // Connects afresh as well, so token_ belongs to the new service.
  start_connected(options);
  // A 409 is possible only if "durable" was read back from the file, and the capital shows that
  // the duplicate check covers loaded words too.
  EXPECT_EQ(add(english, one_word("Durable")).status, 409);
  EXPECT_NE(get("/").body.find("durable"), std::string::npos);
  // No temporary file is left beside it.
  int files = 0;
  // Counts the names that begin with the data file's name, which would include a temporary file
  // made by adding a suffix. The process id in the name keeps other runs out of the count.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    files += entry.path().filename().string().starts_with(file.filename().string()) ? 1 : 0;
  }
  EXPECT_EQ(files, 1);
  std::filesystem::remove(file);
}

TEST_F(WordsTest, UnreadableDataFileStopsTheStartAndIsKept) {
  const auto file = temp_path("words_broken.json");
  // The unnamed stream is destroyed at the end of this statement, so the text is written and the
  // file closed before the service reads it.
  std::ofstream(file) << "{ not json";
  ServiceOptions options = base_options();
  options.data_file = file;
  // The service is built directly because the fixture's start() would count the expected refusal
  // as a test failure.
  DevService service(options);
  EXPECT_FALSE(service.start().has_value());
  std::ifstream in(file);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must be left as it was, so that its owner can still repair it. Starting with empty
  // data could overwrite it at the next save.
  EXPECT_EQ(kept, "{ not json");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tobrin::devservice::testing
