// What a page posts to call a command, read as the bridge reads it.
#include "core/commands/page_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tobrin::commands {
namespace {

// Each row names the one thing that makes its text acceptable or not. A refusal is an empty
// optional, without a reason, so the row's name is what a failure prints.
TEST(PageMessage, ReadsTheCallAndRefusesEverythingElse) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
  };
  const std::vector<Case> cases = {
      {"a call", R"({"cmd":"state","args":{}})", true},
      {"a call with more members", R"({"cmd":"state","args":{},"extra":1})", true},
      {"a paired surrogate", R"({"cmd":"set_shortcut","args":{"shortcut":"\ud83d\ude00"}})", true},
      {"a lone high surrogate", R"({"cmd":"set_shortcut","args":{"shortcut":"\ud800"}})", false},
      {"a lone low surrogate", R"({"cmd":"panel_add","args":{"text":"a\udc00b"}})", false},
      {"two high surrogates", R"({"cmd":"panel_add","args":{"text":"\ud83d\ud83d"}})", false},
      {"a lone surrogate in the name", R"({"cmd":"st\ud800ate","args":{}})", false},
      {"a surrogate written as UTF-8 bytes",
       "{\"cmd\":\"state\",\"args\":{\"x\":\"\xed\xa0\x80\"}}", false},
      {"not UTF-8", "{\"cmd\":\"state\",\"args\":{\"x\":\"\xff\"}}", false},
      {"no cmd", R"({"args":{}})", false},
      {"cmd not a string", R"({"cmd":["state"],"args":{}})", false},
      {"no args", R"({"cmd":"state"})", false},
      {"args an array", R"({"cmd":"state","args":[]})", false},
      {"args null", R"({"cmd":"state","args":null})", false},
      {"not an object", R"(["state",{}])", false},
      {"trailing text", R"({"cmd":"state","args":{}} x)", false},
      {"empty", "", false},
      {"nested 10,000 deep",
       R"({"cmd":"add_word","args":{"word":)" + std::string(10000, '[') + std::string(10000, ']') +
           "}}",
       false},
  };
  for (const auto& c : cases) {
    const auto message = read_page_message(c.text);
    EXPECT_EQ(message.has_value(), c.read) << c.what;
    if (message) {
      // Callers can look up members in args without checking its type first.
      EXPECT_TRUE(message->args.is_object()) << c.what;
    }
  }
  // The table shows only that a call was read; this one shows that the name and the arguments
  // arrive unchanged.
  const auto call = read_page_message(R"({"cmd":"lookup","args":{"headword":"x"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "lookup");
  EXPECT_EQ(call->args, nlohmann::ordered_json({{"headword", "x"}}));
}

}  // namespace
}  // namespace tobrin::commands
