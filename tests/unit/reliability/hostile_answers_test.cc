// Service answers no real service sends: not JSON, 100 MB long, nested
// 10,000 levels deep. The real core (tobrin-harness) must turn each into
// the failure kind of its status, stay alive, and not hold the whole answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "harness_process.h"
#include "support/fake_service.h"

namespace tobrin::testing {
namespace {

using nlohmann::json;

constexpr const char* english = "NB0000000000000000000000EN";
const std::string words_path = std::string("/api/v1/notebooks/") + english + "/words";
constexpr const char* cards_path = "/api/v1/ai/cards";
constexpr const char* refresh_path = "/api/v1/auth/refresh";
constexpr const char* fresh_token = R"({"accessToken":"access-1","expiresIn":3600})";

// A well-formed answer made 100 MB long: the word's id first, then padding.
const std::string& hundred_mb() {
  static const std::string body = [] {
    std::string text = R"([{"id":"01HWORD"})";
    const std::string element = R"(,{"padding":"0123456789abcdefghijklmnopqrstuvwxyz"})";
    text.reserve(100U << 20);
    while (text.size() < (100U << 20) - element.size()) text += element;
    return text + "]";
  }();
  return body;
}

std::string nested(int levels, const std::string& inside = "") {
  return std::string(static_cast<std::size_t>(levels), '[') + inside +
         std::string(static_cast<std::size_t>(levels), ']');
}

struct Row {
  const char* what;
  std::string path;  // the request answered with `reply`
  FakeReply reply;
  const char* command;  // "add_word" or "lookup"
  const char* kind;     // the rejection expected
};

std::vector<Row> rows() {
  const std::string deep = nested(10000);
  const std::string deep_with_code =
      R"({"code":"notebook_not_found","detail":)" + nested(10000) + "}";
  return {
      {"word answer not JSON",
       words_path,
       {201, "<html>Created</html>", "text/html"},
       "add_word",
       "error"},
      {"word answer of 100 MB", words_path, {201, hundred_mb()}, "add_word", "error"},
      {"word answer nested 10,000 deep", words_path, {201, deep}, "add_word", "error"},
      {"duplicate refusal of 100 MB", words_path, {409, hundred_mb()}, "add_word", "duplicate"},
      {"missing notebook, code beside 10,000 levels",
       words_path,
       {404, deep_with_code},
       "add_word",
       "error"},
      {"missing notebook, code readable",
       words_path,
       {404, R"({"code":"notebook_not_found"})"},
       "add_word",
       "no_notebook"},
      {"card job answer nested 10,000 deep", cards_path, {202, deep}, "lookup", "error"},
      {"card job answer not JSON", cards_path, {202, "queued", "text/plain"}, "lookup", "error"},
      {"overload refusal of 100 MB", cards_path, {503, hundred_mb()}, "lookup", "ai_unavailable"},
      {"refresh answer of 100 MB", refresh_path, {200, hundred_mb()}, "add_word", "error"},
      {"refresh answer nested 10,000 deep",
       refresh_path,
       {200, R"({"accessToken":"access-1","expiresIn":3600,"x":)" + deep + "}"},
       "add_word",
       "error"},
      {"refresh refusal not JSON",
       refresh_path,
       {401, "<h1>no</h1>", "text/html"},
       "add_word",
       "signed_out"},
  };
}

json command_line(const std::string& command) {
  if (command == "lookup") {
    return {{"id", 1},
            {"window", "popup"},
            {"cmd", "lookup"},
            {"args", {{"notebookId", english}, {"headword", "hello"}, {"hint", nullptr}}}};
  }
  return {{"id", 1},
          {"window", "popup"},
          {"cmd", "add_word"},
          {"args", {{"notebookId", english}, {"word", {{"headword", "hello"}}}}}};
}

TEST(HostileAnswers, EachEndsAsTheKindOfItsStatusWithMemoryBounded) {
  const auto config =
      std::filesystem::temp_directory_path() / ("tobrin-answers-" + std::to_string(::getpid()));
  // One service for all rows (stopping one waits out its idle connections);
  // each row sets the answers it needs and runs a fresh core.
  FakeService service;
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(config);
    service.reply("POST", refresh_path, {{200, fresh_token}});
    service.reply("POST", words_path, {{201, R"([{"id":"01HWORD"}])"}});
    service.reply("POST", cards_path, {{202, R"({"id":"J1","status":"done","cards":[{}]})"}});
    service.reply("POST", row.path, {row.reply});

    HarnessProcess harness({"--config-dir", config.string(), "--api-origin", service.origin(),
                            "--app-origin", service.origin(), "--poll-ms", "20"});
    ASSERT_TRUE(harness.started());
    harness.send({{"ctl", "session"},
                  {"saved",
                   {{"refreshToken", "refresh-1"},
                    {"user", {{"id", "U1"}, {"email", "a@example.com"}, {"displayName", "A"}}}}}});
    harness.send({{"ctl", "start"}});
    harness.send(command_line(row.command));
    const auto answer = harness.answer(1);
    ASSERT_TRUE(answer) << "no answer; the harness is "
                        << (::kill(harness.pid(), 0) == 0 ? "alive" : "gone");
    EXPECT_EQ(answer->value("err", "(answered " + answer->dump().substr(0, 200) + ")"), row.kind);

    const long peak_kb = harness.memory_kb("VmHWM");
    std::cout << row.what << ": peak resident " << peak_kb << " kB\n";
    // The answers above are 100 MB or would build far more than that once
    // parsed; the cap keeps the whole process well below one of them.
    EXPECT_LT(peak_kb, 64 * 1024);
    harness.close_input();
    EXPECT_EQ(harness.wait_exit(), 0);
  }
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace tobrin::testing
