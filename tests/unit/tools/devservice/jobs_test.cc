// AI card jobs through real HTTP: the life cycle, failures, the switches
// that change how jobs end, and where cards come from.
#include <thread>

#include "service_fixture.h"

namespace tobrin::devservice::testing {
namespace {

// The service must offer this notebook from the start, since create() names it in each job and an
// unknown id is answered with 404.
constexpr const char* english = "NB0000000000000000000000EN";

class JobsTest : public ServiceFixture {
 protected:
  // Connecting needs a running service, so start comes first. The access token is kept in token_
  // for create() and poll().
  void start_connected(ServiceOptions options = base_options()) {
    start(std::move(options));
    token_ = connect().access;
  }
  // The inner braces make "words" a one-element array. Callers pass extra headers for an
  // Idempotency-Key.
  Answer create(const std::string& word, const httplib::Headers& extra = {}) {
    return post("/api/v1/ai/cards",
                {{"hint", "Seen in a test"}, {"notebookId", english}, {"words", {word}}}, token_,
                extra);
  }
  // Under the base options each poll also moves the job one step, so tests call this even when
  // they ignore the answer.
  Answer poll(const Json& job) {
    return get("/api/v1/ai/jobs/" + job["id"].get<std::string>(), token_);
  }

  std::string token_;
};

// Creation answers "queued", the first poll "running" and the second "done". Cards appear only
// with the last, so a client must not expect them earlier.
TEST_F(JobsTest, JobGoesQueuedRunningDoneOnePollAtATime) {
  start_connected();
  const Answer created = create("word");
  ASSERT_EQ(created.status, 202) << created.body;
  EXPECT_EQ(created.json["status"], "queued");
  EXPECT_FALSE(created.json.contains("cards"));
  const Answer running = poll(created.json);
  EXPECT_EQ(running.json["status"], "running");
  const Answer done = poll(created.json);
  ASSERT_EQ(done.json["status"], "done");
  ASSERT_EQ(done.json["cards"].size(), 1U);
  const Json& card = done.json["cards"][0];
  EXPECT_EQ(card["pos"], "noun");
  EXPECT_TRUE(card["level"].is_string());
  EXPECT_TRUE(card["pronunciation"].is_string());
  ASSERT_FALSE(card["meanings"].empty());
  EXPECT_TRUE(card["meanings"][0]["meaning"].is_string());
  EXPECT_TRUE(card["meanings"][0]["examples"][0]["sentence"].is_string());
  // Done stays done.
  EXPECT_EQ(poll(created.json).json["status"], "done");
}

TEST_F(JobsTest, RussianWordGetsACardWithTranslations) {
  start_connected();
  const Answer created = create("Слово");
  // This answer is dropped on purpose: the poll takes the job from queued to running, so that the
  // next one can finish it.
  poll(created.json);
  const Answer done = poll(created.json);
  ASSERT_EQ(done.json["status"], "done") << done.body;
  const Json& meaning = done.json["cards"][0]["meanings"][0];
  EXPECT_EQ(meaning["meaning"], "word");
  EXPECT_TRUE(meaning["examples"][0]["translation"].is_string());
}

TEST_F(JobsTest, WordWithoutAnEntryGivesAFailedJob) {
  start_connected();
  const Answer created = create("qzxvkj");
  // An unknown word is no bad request: the job is accepted with 202 and the failure shows only at
  // the second poll.
  ASSERT_EQ(created.status, 202);
  poll(created.json);
  const Answer failed = poll(created.json);
  EXPECT_EQ(failed.json["status"], "failed");
  EXPECT_FALSE(failed.json.contains("cards"));
}

TEST_F(JobsTest, SwitchesChangeHowJobsEnd) {
  ServiceOptions options = base_options();
  // The switches are posted under /__admin, so the controls are turned on before the service
  // starts.
  options.test_controls = true;
  start_connected(options);
  ASSERT_EQ(admin("POST", "/__admin/jobs", {{"outcome", "failed"}}).status, 200);
  Answer created = create("word");
  poll(created.json);
  EXPECT_EQ(poll(created.json).json["status"], "failed");

  // The new outcome governs the job created after it. Five polls would take a normal job well past
  // done, but a stalled one stays at running.
  ASSERT_EQ(admin("POST", "/__admin/jobs", {{"outcome", "stalled"}}).status, 200);
  created = create("word");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(poll(created.json).json["status"], "running");
  }

  // The outcome is sent again because fields left out keep their present value: with "immediate"
  // alone the rules would still say "stalled". An immediate job is done in the answer to its
  // creation, cards included.
  ASSERT_EQ(admin("POST", "/__admin/jobs", {{"outcome", "done"}, {"immediate", true}}).status, 200);
  created = create("word");
  EXPECT_EQ(created.json["status"], "done");
  EXPECT_EQ(created.json["cards"].size(), 1U);
}

TEST_F(JobsTest, FailJobsOptionFailsEveryJob) {
  ServiceOptions options = base_options();
  // Here the failure comes from a start option, with no admin request, and still appears only at
  // the second poll.
  options.fail_jobs = true;
  start_connected(options);
  const Answer created = create("word");
  poll(created.json);
  EXPECT_EQ(poll(created.json).json["status"], "failed");
}

TEST_F(JobsTest, JobsCanMoveByTime) {
  ServiceOptions options = base_options();
  // With 50 ms a step the job is running after 50 ms and done after 100 ms. The 120 ms sleep
  // passes both, so a single poll finds it done.
  options.job_step_time = std::chrono::milliseconds(50);
  start_connected(options);
  const Answer created = create("word");
  EXPECT_EQ(created.json["status"], "queued");
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(poll(created.json).json["status"], "done");
}

TEST_F(JobsTest, CreateIsIdempotent) {
  start_connected();
  const httplib::Headers key = {{"Idempotency-Key", "job-key"}};
  const Answer first = create("word", key);
  const Answer second = create("word", key);
  // Equal ids show that the repeated request returned the first job and did not start a second.
  EXPECT_EQ(first.json["id"], second.json["id"]);
}

TEST_F(JobsTest, RefusesBadRequests) {
  start_connected();
  // Only a well-formed request for an unknown notebook gives 404. An empty list, a blank word, a
  // number for a word, a null hint or no notebookId at all gives 400.
  const std::pair<Json, int> cases[] = {
      {{{"notebookId", "NB0000000000000000000000XX"}, {"words", {"a"}}}, 404},
      {{{"notebookId", english}, {"words", Json::array()}}, 400},
      {{{"notebookId", english}, {"words", {" "}}}, 400},
      {{{"notebookId", english}, {"words", {1}}}, 400},
      {{{"notebookId", english}, {"words", {"a"}}, {"hint", nullptr}}, 400},
      {{{"words", {"a"}}}, 400},
  };
  for (const auto& [body, status] : cases) {
    EXPECT_EQ(post("/api/v1/ai/cards", body, token_).status, status) << body.dump();
  }
  // The first case is sent once more to check its error code, which the loop does not look at.
  EXPECT_EQ(post("/api/v1/ai/cards", cases[0].first, token_).json["code"], "notebook_not_found");
  const Answer missing = get("/api/v1/ai/jobs/NOSUCHJOB", token_);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json["code"], "job_not_found");
}

// Runs jobs against the installed WordNet files. A skip in SetUp leaves out the test body, so no
// service is started and TearDown finds service_ null.
class WordNetJobsTest : public JobsTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/wordnet/index.noun")) {
      GTEST_SKIP() << "WordNet (wordnet-base) is not installed";
    }
  }
  // Runs one job to its end with the usual two polls. A job that is not done gives a null Json,
  // which callers catch with is_object() before reading fields.
  Json card_for(const std::string& word) {
    const Answer created = create(word);
    poll(created.json);
    const Answer done = poll(created.json);
    return done.json["status"] == "done" ? done.json["cards"][0] : Json();
  }
};

TEST_F(WordNetJobsTest, CardsComeFromWordNet) {
  ServiceOptions options = base_options();
  // base_options() clears this folder, so WordNet has to be named here to be used at all.
  options.wordnet_dir = "/usr/share/wordnet";
  start_connected(options);
  // An irregular past form must lead to the verb "run", and the card must take the verb's first
  // meaning, not the noun's.
  const Json ran = card_for("ran");
  ASSERT_TRUE(ran.is_object());
  EXPECT_EQ(ran["dictionary"], "wordnet");
  EXPECT_EQ(ran["lemma"], "run");
  EXPECT_EQ(ran["pos"], "verb");
  EXPECT_EQ(ran["level"], "A1");
  EXPECT_EQ(ran["meanings"][0]["meaning"],
            "move fast by using one's feet, with one foot off the ground at any given time");
  EXPECT_EQ(ran["meanings"][0]["examples"][0]["sentence"], "Don't run--you'll be out of breath");

  // A misspelt word still gets a card, and the card names the spelling that was used instead.
  const Json misspelt = card_for("recieve");
  ASSERT_TRUE(misspelt.is_object());
  EXPECT_EQ(misspelt["correction"], "receive");
  // Words WordNet lacks still come from the built-in table.
  EXPECT_EQ(card_for("слово")["dictionary"], "builtin");
}

}  // namespace
}  // namespace tobrin::devservice::testing
