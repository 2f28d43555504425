/*
 * Checks that a reply wrapped by reply_once reaches the page exactly once, whether it is called
 * several times, from several threads or not at all. PageAnswers stands for the page and collects
 * what arrives; the tests end the wrapper's scope before counting, because dropping the last copy
 * can itself produce an answer.
 */
#include "core/commands/reply_once.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tobrin::commands {
namespace {

// Every result the page would have received, in order.
struct PageAnswers {
  std::mutex mutex;
  std::vector<CommandResult> received;

  // The returned callback keeps a pointer to this object, so the object has to outlive every copy
  // of it.
  CommandReply reply() {
    return [this](CommandResult result) {
      const std::lock_guard lock(mutex);
      received.push_back(std::move(result));
    };
  }
};

TEST(ReplyOnce, OnlyTheFirstResultReachesThePage) {
  PageAnswers page;
  {
    const CommandReply once = reply_once(page.reply());
    // The copy shares the answered state with its source, so its "lock" error is swallowed too.
    const CommandReply copy = once;
    once(nlohmann::ordered_json("first"));
    copy(tl::unexpected(std::string("lock")));
    once(nlohmann::ordered_json("third"));
  }
  ASSERT_EQ(page.received.size(), 1U);
  EXPECT_EQ(page.received[0], CommandResult(nlohmann::ordered_json("first")));
}

TEST(ReplyOnce, ADroppedReplyAnswersErrorWhenItsLastCopyEnds) {
  PageAnswers page;
  CommandReply kept;
  {
    const CommandReply once = reply_once(page.reply());
    kept = once;
  }
  EXPECT_TRUE(page.received.empty()) << "a copy still waits for its result";
  // Clearing the last copy is what sends the "error"; the end of the inner block left this one
  // alive.
  kept = nullptr;
  ASSERT_EQ(page.received.size(), 1U);
  EXPECT_EQ(page.received[0], CommandResult(tl::unexpected(std::string("error"))));
}

TEST(ReplyOnce, ThreadsRacingToAnswerGiveOneAnswer) {
  PageAnswers page;
  {
    const CommandReply once = reply_once(page.reply());
    constexpr int racing = 8;
    std::vector<std::thread> threads;
    threads.reserve(racing);
    for (int i = 0; i < racing; ++i) {
      // Each thread holds its own copy of the wrapper. Which number wins is left open, so only the
      // count is checked.
      threads.emplace_back([once, i] { once(nlohmann::ordered_json(i)); });
    }
    for (auto& thread : threads) {
      thread.join();
    }
  }
  EXPECT_EQ(page.received.size(), 1U);
}

}  // namespace
}  // namespace tobrin::commands
