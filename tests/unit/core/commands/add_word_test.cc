/*
 * Drives the add_word command through a running App and checks where its effects show: the request
 * body at the fake service, the recent list in the settings file and the recent:changed event.
 * Tests set up the service's answers first, then call start(), then add words. Two plain tests
 * cover the parsing of page messages and the rule for the recent list without an App.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "core/commands/page_message.h"
#include "core/commands/recent_list.h"
#include "core/runtime/task_runtime.h"
#include "core/settings/settings_json.h"

namespace tobrin::testing {
namespace {

using nlohmann::json;

class AddWordTest : public AppFixture {
 protected:
  // Each add answers a fresh id "01HWORD...<n>".
  void answer_adds(const std::string& notebook) {
    service_.on("POST", "/api/v1/notebooks/" + notebook + "/words", [this](const RecordedRequest&) {
      // One counter serves all notebooks, so an id tells the position of the add in the whole test
      // and not within its notebook.
      const int n = ++adds_;
      // Zeros pad the number to 19 digits, which keeps the id at 26 characters: the third add gets
      // 18 zeros and a 3 after "01HWORD".
      std::string id =
          "01HWORD" + std::string(19 - std::to_string(n).size(), '0') + std::to_string(n);
      return FakeReply{201, R"([{"id":")" + id + R"(","extra":true}])"};
    });
  }

  commands::CommandResult add(const std::string& headword, const std::string& notebook = notebook_a,
                              json extra = json::object()) {
    json word = {{"headword", headword}, {"source", "manual"}};
    // Merges extra over the defaults, so a test can add a field such as memo or replace the
    // headword or source.
    word.update(extra);
    return call("popup", "add_word", {{"notebookId", notebook}, {"word", word}});
  }

  std::vector<std::string> recent_headwords() {
    std::vector<std::string> words;
    // Reads the file on disk and not the App's memory, so a word shows up here only if the save
    // worked.
    for (const auto& entry : saved_settings().recent) {
      words.push_back(entry.headword);
    }
    return words;
  }

  std::atomic<int> adds_{0};
};

TEST_F(AddWordTest, KeepsTheLastFiveNewestFirstAndAnnouncesEachSave) {
  answer_adds(notebook_a);
  start();
  for (const char* word : {"one", "two", "three", "four", "five", "six"}) {
    ASSERT_TRUE(add(word));
  }
  // The sixth add pushes "one" out of the list, but each of the six saves still sends its event.
  EXPECT_EQ(recent_headwords(), (std::vector<std::string>{"six", "five", "four", "three", "two"}));
  EXPECT_EQ(events_.count_event("recent:changed"), 6u);
  const auto sent =
      json::parse(service_.requests_to("/api/v1/notebooks/" + notebook_a + "/words")[0].body);
  // Both sides are compared as parsed JSON, so key order does not count here. The extra level of
  // braces makes items an array holding one object.
  EXPECT_EQ(sent, json({{"items", {{{"headword", "one"}, {"source", "manual"}}}}}));
}

// The card's word record as JSON.stringify wrote it into the bridge message:
// the card's own key order and JavaScript's spelling of numbers.
TEST_F(AddWordTest, TheWordReachesTheServiceAsThePageWroteIt) {
  answer_adds(notebook_a);
  start();
  // These numbers change if they are parsed and printed again. 9007199254740993 is 2^53 + 1 and
  // would become ...992 in a double, 123456789012345680000 does not fit in 64 bits, and 1e-7 has
  // other common spellings such as 1e-07.
  const std::string word =
      R"({"headword":"zeal","source":"ai","pos":"noun","level":2,"frequency":1e-7,)"
      R"("score":0.1,"rank":123456789012345680000,"big":1e+21,"ref":9007199254740993,)"
      R"("delta":-2.5,"meanings":[{"meaning":"great energy","gloss":"рвение","examples":[]}],)"
      R"("category":"general","memo":"Seen in Notes"})";
  const auto message = commands::read_page_message(R"({"cmd":"add_word","args":{"notebookId":")" +
                                                   notebook_a + R"(","word":)" + word + "}}");
  ASSERT_TRUE(message);
  ASSERT_TRUE(call("popup", message->command, message->args));
  const auto sent = service_.requests_to("/api/v1/notebooks/" + notebook_a + "/words");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text, byte for byte, because parsing the body would hide changes in key order or
  // number spelling.
  EXPECT_EQ(sent[0].body, R"({"items":[)" + word + "]}");
}

TEST(PageMessage, OnlyAnObjectWithACommandNameAndArgumentObjectIsACall) {
  // In turn: empty text, not an object, no args, a command that is not a string, args that are an
  // array, and an object that is never closed.
  for (const char* text : {"", "[]", R"({"cmd":"state"})", R"({"cmd":1,"args":{}})",
                           R"({"cmd":"state","args":[]})", R"({"cmd":"state","args":{})"}) {
    EXPECT_FALSE(commands::read_page_message(text)) << text;
  }
  const auto call = commands::read_page_message(R"({"args":{"b":1,"a":2},"cmd":"fit_popup"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "fit_popup");
  // The dump has b before a, so the arguments keep the order of the message and are not sorted by
  // key.
  EXPECT_EQ(call->args.dump(), R"({"b":1,"a":2})");
}

TEST_F(AddWordTest, ReAddMovesToTheFrontAndOtherNotebooksKeepTheirEntry) {
  answer_adds(notebook_a);
  answer_adds(notebook_b);
  start();
  ASSERT_TRUE(add("house"));
  ASSERT_TRUE(add("tree"));
  ASSERT_TRUE(add("  house "));  // same user, notebook and trimmed headword
  ASSERT_TRUE(add("house", notebook_b));
  const auto recent = saved_settings().recent;
  // Four adds leave three entries. The third add replaces the first, as the spaces around "house"
  // are trimmed, and brings the new id ending in 3. The fourth has the same headword but another
  // notebook, so it is an entry of its own.
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0].notebook_id, notebook_b);
  EXPECT_EQ(recent[1].headword, "house");
  EXPECT_EQ(recent[1].id, "01HWORD0000000000000000003");
  EXPECT_EQ(recent[2].headword, "tree");
}

TEST_F(AddWordTest, RecentListsOnlyTheSignedInUsersWords) {
  settings::Settings s = settings::default_settings();
  for (int i = 0; i < 3; ++i) {
    s.recent.push_back({"01HOLD00000000000000000000" + std::to_string(i), "old", notebook_a,
                        "01HOTHERUSER", static_cast<std::uint64_t>(1000 + i)});
  }
  write_settings(s);
  answer_adds(notebook_a);
  start();
  ASSERT_TRUE(add("mine"));
  auto recent = call("panel", "recent");
  ASSERT_TRUE(recent);
  ASSERT_EQ(recent->size(), 1u);
  EXPECT_EQ((*recent)[0]["headword"], "mine");
  EXPECT_EQ((*recent)[0]["userId"], "01HUSER");
  EXPECT_TRUE((*recent)[0]["addedAt"].is_number_integer());
  std::vector<std::string> keys;
  for (const auto& item : (*recent)[0].items()) {
    keys.push_back(item.key());
  }
  // The order is part of the check: it is not alphabetical, so the answer has to keep the order in
  // which its fields were set.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "headword", "notebookId", "userId", "addedAt"}));
  // The three words of the other user are hidden from the answer but stay in the file beside the
  // new one.
  EXPECT_EQ(saved_settings().recent.size(), 4u);
}

TEST_F(AddWordTest, AnswerWithoutAnIdIsAnErrorAndLeavesTheListAlone) {
  // The status says the word was created, but the empty array holds no id to store in the recent
  // list.
  service_.reply("POST", "/api/v1/notebooks/" + notebook_a + "/words", {{201, "[]"}});
  start();
  auto answer = add("house");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "error");
  EXPECT_TRUE(saved_settings().recent.empty());
  EXPECT_EQ(events_.count_event("recent:changed"), 0u);
}

TEST_F(AddWordTest, ServiceRefusalsKeepTheirKind) {
  // The two answers are used in order, one for each add below.
  service_.reply(
      "POST", "/api/v1/notebooks/" + notebook_a + "/words",
      {{409, R"({"code":"duplicate_headword"})"}, {404, R"({"code":"notebook_not_found"})"}});
  start();
  EXPECT_EQ(add("house").error(), "duplicate");
  EXPECT_EQ(add("house").error(), "no_notebook");
}

TEST_F(AddWordTest, MemoIsCountedInScalarValues) {
  answer_adds(notebook_a);
  start();
  std::string emoji;
  // 500 emoji take 2000 bytes and 1000 UTF-16 units but are 500 scalar values, so they just fit
  // the limit that 501 letters exceed.
  for (int i = 0; i < 500; ++i) {
    emoji += "\xF0\x9F\x98\x80";
  }
  EXPECT_TRUE(add("a", notebook_a, {{"memo", std::string(500, 'm')}}));
  EXPECT_TRUE(add("b", notebook_a, {{"memo", emoji}}));
  const std::vector<json> refused = {
      {{"memo", std::string(501, 'm')}}, {{"memo", nullptr}}, {{"memo", 5}}};
  for (const auto& memo : refused) {
    auto answer = add("c", notebook_a, memo);
    ASSERT_FALSE(answer) << memo;
    EXPECT_EQ(answer.error(), "error");
  }
  EXPECT_EQ(add("   ").error(), "error");
  EXPECT_EQ(call("popup", "add_word", {{"notebookId", notebook_a}, {"word", "house"}}).error(),
            "error");
  // Only the two accepted memos reached the service. The refused ones, the blank headword and the
  // word that is not an object were stopped before any request.
  EXPECT_EQ(adds_.load(), 2);
}

TEST_F(AddWordTest, FailedSaveStillAddsButSendsNoEvent) {
  answer_adds(notebook_a);
  start();
  // With a regular file in place of the folder, no path below it can be opened or created, so the
  // save fails while the request to the service still succeeds.
  std::filesystem::remove_all(config_dir_);
  std::filesystem::create_directories(config_dir_.parent_path());
  {
    std::ofstream blocker(config_dir_);  // a file where the folder should be
  }
  auto answer = add("house");
  ASSERT_TRUE(answer);
  EXPECT_EQ(events_.count_event("recent:changed"), 0u);
  EXPECT_EQ(app_->state.current_settings.snapshot()->recent.size(), 1u);  // in memory only
  std::filesystem::remove(config_dir_);
}

// The thread of this process that sits in write() on `path`. Waits until one
// does.
pid_t thread_writing_to(const std::filesystem::path& path) {
  for (;;) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      // On Linux this file gives the number of the system call the thread is blocked in, then its
      // arguments in hex. For write() the first argument is the descriptor. A running thread has
      // the word "running" there, which matches no number.
      std::ifstream in(task.path() / "syscall");
      std::string number;
      std::string fd;
      in >> number >> fd;
      // The prefix check also keeps stoi below from throwing on a line without arguments.
      if (number != std::to_string(SYS_write) || !fd.starts_with("0x")) {
        continue;
      }
      std::error_code failed;
      // The descriptor may be closed between the two reads. The error_code form turns that into
      // another round of the loop and not an exception.
      const auto target = std::filesystem::read_symlink(
          "/proc/self/fd/" + std::to_string(std::stoi(fd, nullptr, 16)), failed);
      if (!failed && target == path) {
        // The entries of the task folder are named after the thread ids, the same numbers gettid()
        // returns.
        return static_cast<pid_t>(std::stoi(task.path().filename().string()));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The settings file is written on the blocking pool, not on the io thread:
// with the temporary file a pipe that nobody reads, the write stays stuck
// and shows which thread makes it.
TEST_F(AddWordTest, TheRecentListIsWrittenOnTheBlockingPool) {
  answer_adds(notebook_a);
  start();
  // Learns both thread ids up front by running gettid() on each side. The later comparison relies
  // on the pool using the same thread for this job and for the save.
  const pid_t io_thread =
      runtime_.block_on([]() -> asio::awaitable<pid_t> { co_return gettid(); }());
  const pid_t pool_thread = runtime_.block_on(
      runtime::run_blocking(runtime_.blocking_executor(), [] { return gettid(); }));

  const auto temporary = config_dir_ / "settings.json.tmp";
  ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
  // A non-blocking open for reading returns at once without a writer. It has to come before the
  // save, because opening a pipe for writing would otherwise wait for a reader.
  const int reader = open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  // 12288 bytes against a pipe of 4096, so the write cannot finish until the test reads.
  const std::string long_headword(std::size_t{3} * 4096, 'w');  // the file outgrows the pipe

  std::promise<commands::CommandResult> answer;
  // Calls invoke directly because call() waits for the answer, which cannot come while the write
  // is stuck.
  commands_->invoke(
      "popup", "add_word",
      {{"notebookId", notebook_a}, {"word", {{"headword", long_headword}, {"source", "manual"}}}},
      [&answer](commands::CommandResult r) { answer.set_value(std::move(r)); });
  const pid_t writer = thread_writing_to(temporary);
  EXPECT_NE(writer, io_thread);
  EXPECT_EQ(writer, pool_thread);

  // Let the write finish; the file's bytes go through the pipe.
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  std::string written;
  char buffer[4096];
  // The descriptor is blocking by now, so read waits for more bytes and returns 0 only when the
  // writer has closed its end.
  for (ssize_t got = 0; (got = read(reader, buffer, sizeof buffer)) != 0;) {
    ASSERT_GT(got, 0);
    written.append(buffer, static_cast<std::size_t>(got));
  }
  close(reader);
  EXPECT_TRUE(answer.get_future().get());
  // Parses the collected bytes because a pipe keeps nothing once it has been read.
  const auto saved = settings::parse_settings(written);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->recent.size(), 1u);
  EXPECT_EQ(saved->recent[0].headword, long_headword);
  EXPECT_EQ(events_.count_event("recent:changed"), 1u);
}

TEST(RecentList, DropsSameIdAndSameWordThenCutsToFive) {
  using settings::RecentWord;
  const std::vector<RecentWord> list = {{"ID1", "a", "N1", "U1", 1}, {"ID2", "b", "N1", "U1", 2},
                                        {"ID3", "a", "N2", "U1", 3}, {"ID4", "a", "N1", "U2", 4},
                                        {"ID5", "A", "N1", "U1", 5}, {"ID6", "e", "N1", "U1", 6}};
  // ID3 differs from the new word in notebook and ID4 in user, so both stay. Two of the six
  // entries go and the new one leads, which leaves five.
  const auto next = commands::with_recent_word(list, {"ID2", "a", "N1", "U1", 9});
  std::vector<std::string> ids;
  for (const auto& w : next) {
    ids.push_back(w.id);
  }
  // ID1 has the same word, ID2 the same id; ID5 differs in case and stays.
  EXPECT_EQ(ids, (std::vector<std::string>{"ID2", "ID3", "ID4", "ID5", "ID6"}));
}

}  // namespace
}  // namespace tobrin::testing
