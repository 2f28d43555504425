// The fake service on the wire: what the other tests read from it (the
// requests, the connections) and what the HTTP client under test reads
// from its answers, byte for byte.
#include "support/fake_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/browser.h"

namespace tobrin::testing {
namespace {

// Talks to FakeService over real sockets with hand-written HTTP requests and compares the raw
// answers, the recorded requests and the connection count. The get and post helpers build the
// request text, and browser_exchange sends it and returns what comes back until the service
// closes. A request, a reply or the end of the service therefore has to close each connection for
// an exchange to finish. Extra headers passed to the helpers carry their own line ends, since only
// the blank line that ends the head is added.
std::string get(const std::string& target, const std::string& more_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more_headers + "\r\n";
}

// Content-Length is always taken from the body, so an empty body is sent with length 0. The length
// counts bytes, including any line breaks inside the body.
std::string post(const std::string& target, const std::string& body,
                 const std::string& more_headers = "") {
  return "POST " + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         more_headers + "\r\n" + body;
}

// Goes in as more_headers. Without it an HTTP/1.1 connection stays open after the answer and the
// exchange would keep waiting for more.
constexpr const char* closing = "Connection: close\r\n";

TEST(FakeService, AnswersEachRequestAsItsHandlerSays) {
  struct Case {
    const char* name;
    std::string request;
    std::string answer;  // everything until the service closed
  };
  // The last three requests never ask for a close, yet their answers carry one: after a head it
  // cannot parse, or a chunked body it does not read, the service cannot tell where a next request
  // would begin. The lengths are those of the bodies, for example 10 for {"id":"W"} and 20 for the
  // not_found object.
  const std::vector<Case> cases = {
      {"a handler's reply with its own header", post("/api/v1/words?x=1", R"({"w":1})", closing),
       "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 10\r\n"
       "Location: /api/v1/words/W\r\nConnection: close\r\n\r\n"
       R"({"id":"W"})"},
      {"no handler", get("/api/v1/nothing", closing),
       "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 20\r\n"
       "Connection: close\r\n\r\n"
       R"({"code":"not_found"})"},
      {"an empty body has no type", get("/api/v1/empty", closing),
       "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"204 has no length, and its body as it is", get("/api/v1/gone", closing),
       "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nx"},
      {"HTTP/1.0 closes without being asked", "GET /api/v1/empty HTTP/1.0\r\n\r\n",
       "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"HEAD has the head only", "HEAD /api/v1/head HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
       "Connection: close\r\n\r\n"},
      {"no request line", "hello\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 22\r\n"
       "Connection: close\r\n\r\n"
       R"({"code":"bad_request"})"},
      {"a header without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 22\r\n"
       "Connection: close\r\n\r\n"
       R"({"code":"bad_request"})"},
      {"a chunked body",
       "POST /api/v1/words HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented\r\nContent-Type: application/json\r\nContent-Length: 26\r\n"
       "Connection: close\r\n\r\n"
       R"({"code":"not_implemented"})"},
  };
  FakeService service;
  // Registered without the query, so the request for /api/v1/words?x=1 shows that handlers are
  // matched on the path alone.
  service.reply("POST", "/api/v1/words",
                {FakeReply{201, R"({"id":"W"})"}.with_header("Location", "/api/v1/words/W")});
  service.reply("GET", "/api/v1/empty", {FakeReply{503}});
  // A 204 must not have a body, but this reply is given one on purpose: the service sends the x as
  // it is and leaves out only the length.
  service.reply("GET", "/api/v1/gone", {FakeReply{204, "x", "text/plain"}});
  // The answer to HEAD announces the 4 bytes of "body" without sending them.
  service.reply("HEAD", "/api/v1/head", {FakeReply{200, "body", "text/plain"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole text is compared, so the order of the headers counts as well as their values.
    EXPECT_EQ(browser_exchange(static_cast<std::uint16_t>(service.port()), c.request), c.answer);
  }
}

TEST(FakeService, RecordsEveryRequest) {
  FakeService service;
  service.reply("POST", "/api/v1/words", {FakeReply{201}});
  const auto port = static_cast<std::uint16_t>(service.port());
  // The body contains a line break and the X-Trace header comes twice, in different case and with
  // spaces around one value. A reader that split the body into lines or kept one value per name
  // would fail here.
  ASSERT_TRUE(
      browser_exchange(port, post("/api/v1/words?page=2", "{\"a\":\r\n1}",
                                  std::string("X-Trace: one\r\nx-trace:  two \r\n") + closing)));
  ASSERT_TRUE(browser_exchange(port, post("/api/v1/empty", "", closing)));

  const auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/v1/words");
  EXPECT_EQ(seen[0].body, "{\"a\":\r\n1}");
  // Names are stored in lower case and values trimmed. The length is 9 because the line break
  // inside the body counts as two bytes. A multimap keeps equal keys in the order they were
  // inserted, so "one" must come before "two".
  const std::multimap<std::string, std::string> headers = {{"host", "127.0.0.1"},
                                                           {"content-length", "9"},
                                                           {"x-trace", "one"},
                                                           {"x-trace", "two"},
                                                           {"connection", "close"}};
  EXPECT_EQ(seen[0].headers, headers);
  // Lookup ignores case and gives the first of several values; a header that was not sent gives
  // nullopt, not an empty string.
  EXPECT_EQ(seen[0].header("X-TRACE"), "one");
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
  // No handler is registered for this path, which shows that requests answered with 404 are
  // recorded too.
  EXPECT_EQ(seen[1].path, "/api/v1/empty");
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(service.requests_to("/api/v1/words").size(), 1U);
}

// The answers in turn with the last repeating, on one connection kept open
// until a request or a reply closes it; requests sent back to back are
// answered in their order.
TEST(FakeService, KeepsTheConnectionUntilAskedToClose) {
  // Builds the expected text of one answer. Any status other than 200 gets the reason "Accepted",
  // so it fits only the 200 and 202 used below.
  const auto answer = [](int status, const char* body, bool closes) {
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Accepted") +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(std::string(body).size()) + "\r\n" + (closes ? closing : "") + "\r\n" +
           body;
  };
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::string requests;
    std::string answers;
  };
  // In the first case three requests meet two replies: 200, 202 and then 202 again, the last with
  // the close that its request asked for. In the second the second reply closes, so the third GET
  // gets nothing and "[3]" must not show up in the answers.
  const std::vector<Case> cases = {
      {"the request closes",
       {{200, "[1]"}, {202, "[2]"}},
       post("/api/v1/jobs", "a") + post("/api/v1/jobs", "") + post("/api/v1/jobs", "c", closing),
       answer(200, "[1]", false) + answer(202, "[2]", false) + answer(202, "[2]", true)},
      {"the reply closes",
       {{200, "[1]"}, FakeReply{202, "[2]"}.with_header("Connection", "close"), {200, "[3]"}},
       get("/api/v1/jobs") + get("/api/v1/jobs") + get("/api/v1/jobs"),
       answer(200, "[1]", false) + answer(202, "[2]", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service for each case starts the replies from the first one and the connection count
    // from zero.
    FakeService service;
    service.reply("GET", "/api/v1/jobs", c.replies);
    service.reply("POST", "/api/v1/jobs", c.replies);
    // All requests of a case go out as one string, before any answer has been read.
    EXPECT_EQ(browser_exchange(static_cast<std::uint16_t>(service.port()), c.requests), c.answers);
    EXPECT_EQ(service.connections(), 1U);
  }
}

// A connection that has sent nothing does not count.
TEST(FakeService, CountsConnectionsThatSentARequest) {
  FakeService service;
  const auto port = static_cast<std::uint16_t>(service.port());
  // Stays open until the end of the test, so it is still connected when the count is taken.
  SilentConnection idle(port);
  ASSERT_TRUE(idle.connected());
  ASSERT_TRUE(browser_exchange(port, get("/a", closing)));
  ASSERT_TRUE(browser_exchange(port, get("/b", closing)));
  // Only /a and /b count. Neither has a handler, so a request answered with 404 is enough for its
  // connection to be counted.
  EXPECT_EQ(service.connections(), 2U);
}

// An answer held back, or a handler that waits, holds up only its own
// connection; the service going away ends the held one without an answer.
TEST(FakeService, AHeldAnswerHoldsOnlyItsConnection) {
  auto service = std::make_unique<FakeService>();
  const auto port = static_cast<std::uint16_t>(service->port());
  // Each promise can be set only once, so its route must be requested exactly once; a second
  // set_value would throw inside the handler.
  std::promise<void> held_arrived;
  std::promise<void> waiting_arrived;
  std::promise<void> release_waiting;
  // This handler returns at once and the service holds the reply back, unlike /waiting, where the
  // handler itself blocks. The two cover different ways of being slow.
  service->on("GET", "/held", [&held_arrived](const RecordedRequest&) {
    held_arrived.set_value();
    return FakeReply{200, "late"}.after(std::chrono::hours(1));
  });
  // The shared future keeps the lambda copyable, which a plain std::future capture would not.
  service->on(
      "GET", "/waiting",
      [&waiting_arrived, released = release_waiting.get_future().share()](const RecordedRequest&) {
        waiting_arrived.set_value();
        released.wait();
        return FakeReply{200, "[]"};
      });
  service->reply("GET", "/quick", {FakeReply{200, "[]"}});
  const std::string ok = "HTTP/1.1 200 OK\r\n";

  auto held =
      std::async(std::launch::async, [port] { return browser_exchange(port, get("/held")); });
  auto waiting = std::async(std::launch::async,
                            [port] { return browser_exchange(port, get("/waiting", closing)); });
  // Both slow requests must have reached their handlers before /quick is sent; otherwise its
  // answer would not show that it got past them.
  held_arrived.get_future().wait();
  waiting_arrived.get_future().wait();
  const auto quick = browser_exchange(port, get("/quick", closing));
  // Set only after /quick has been answered, so that answer cannot have depended on the release.
  release_waiting.set_value();
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->substr(0, ok.size()), ok) << *quick;
  const auto released = waiting.get();
  ASSERT_TRUE(released);
  EXPECT_EQ(released->substr(0, ok.size()), ok) << *released;

  // This must come before held.get(): the held request did not ask for a close and its reply is an
  // hour away, so only the end of the service finishes that exchange.
  service.reset();
  EXPECT_EQ(held.get(), "");  // closed, nothing written
}

}  // namespace
}  // namespace tobrin::testing
