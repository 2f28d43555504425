/*
 * Runs NetClient against small test servers: FakeService gives scripted HTTP answers and records
 * requests, while RawServer accepts connections and withholds an answer. Most tests go through the
 * fixture's send, which blocks on the client's coroutine; the last one uses start with a callback,
 * so that the client can be destroyed during a transfer.
 */
#include "core/api/net_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/api/service_client.h"
#include "core/runtime/task_runtime.h"
#include "support/fake_service.h"
#include "support/raw_server.h"

namespace tobrin::api {
namespace {

using testing::FakeReply;
using testing::FakeService;
using testing::RawServer;

class NetClientTest : public ::testing::Test {
 protected:
  // A result has a value whenever an HTTP answer arrived, whatever its status; a transport failure
  // comes back without one.
  HttpResult send(NetClient& client, HttpRequest request) {
    return runtime_.block_on(client.send(std::move(request)));
  }

  FakeService service_;
  runtime::TaskRuntime runtime_;
};

// The API base contributes "/api/v1" in front of the request path. The JSON is written out again
// without its spaces, so the recorded body differs from the literal parsed here.
TEST_F(NetClientTest, SendsTheClientHeadersAndTheBuiltRequest) {
  service_.reply("POST", "/api/v1/notebooks/01ABC/words", {FakeReply{201, R"({"id":"W"})"}});
  NetClient client;
  const ServiceClient service(client, service_.api_base());
  const auto body = json::Json::parse(R"({"headword": "tree", "n": [1, 2]})");
  const auto answer = send(
      client,
      service.new_service_request(HttpMethod::post, "/notebooks/01ABC/words", "token-1", body));

  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->body, R"({"id":"W"})");
  // Asserted before at(0), and also shows that the request was sent just once.
  ASSERT_EQ(service_.requests().size(), 1U);
  const auto seen = service_.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("User-Agent"), "Tobrin-Desktop/0.1.1");
  EXPECT_EQ(seen.header("Accept"), "*/*");
  EXPECT_EQ(seen.header("Authorization"), "Bearer token-1");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.body, R"({"headword":"tree","n":[1,2]})");
}

TEST_F(NetClientTest, PostWithoutBodyOrTokenSendsNeither) {
  service_.reply("POST", "/api/v1/auth/logout", {FakeReply{204}});
  NetClient client;
  const auto answer = send(client, new_service_request(service_.api_base(), HttpMethod::post,
                                                       "/auth/logout", std::nullopt, std::nullopt));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 204);
  const auto seen = service_.requests().at(0);
  // nullopt means that the header was absent, not that it was present and empty.
  EXPECT_EQ(seen.header("Authorization"), std::nullopt);
  EXPECT_EQ(seen.header("Content-Type"), std::nullopt);
  EXPECT_EQ(seen.body, "");
}

// The Location is a path without a host, so it has to be resolved against the address of the first
// request.
TEST_F(NetClientTest, FollowsRedirectsToTheFinalAnswer) {
  service_.reply("GET", "/api/v1/old",
                 {FakeReply(302, "", "text/plain").with_header("Location", "/api/v1/new")});
  service_.reply("GET", "/api/v1/new", {FakeReply{200, R"({"moved":true})"}});
  service_.reply("GET", "/api/v1/nowhere", {FakeReply{302, "", "text/plain"}});
  NetClient client;
  const auto get = [&](const char* path) {
    return send(client, new_service_request(service_.api_base(), HttpMethod::get, path,
                                            std::nullopt, std::nullopt));
  };

  const auto followed = get("/old");
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, R"({"moved":true})");

  // A redirect without a Location is the answer itself.
  const auto unfollowed = get("/nowhere");
  ASSERT_TRUE(unfollowed.has_value());
  EXPECT_EQ(unfollowed->status, 302);
}

// Each answer is complete before the next request starts, so one connection can carry all five.
// The count is checked at both ends.
TEST_F(NetClientTest, ReusesOneConnectionForSequentialRequests) {
  service_.reply("GET", "/api/v1/notebooks", {FakeReply{200, "[]"}});
  NetClient client;
  for (int i = 0; i < 5; ++i) {
    const auto answer = send(client, new_service_request(service_.api_base(), HttpMethod::get,
                                                         "/notebooks", "t", std::nullopt));
    ASSERT_TRUE(answer.has_value());
  }
  EXPECT_EQ(service_.connections(), 1U);
  EXPECT_EQ(client.connections_opened(), 1);
}

TEST_F(NetClientTest, NoAnswerIsATransportFailure) {
  struct Case {
    const char* name;
    RawServer::Mode mode;
  };
  for (const Case& c : {Case{"closed before answering", RawServer::Mode::close_after_request},
                        Case{"never answers", RawServer::Mode::silent}}) {
    SCOPED_TRACE(c.name);
    RawServer server(c.mode);
    // The 300 ms limit is what ends the silent case; the 5 second bound below only leaves room for
    // a slow machine.
    NetClient client(std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    const auto answer =
        send(client, new_service_request(server.origin() + "/api/v1", HttpMethod::get, "/notebooks",
                                         "t", std::nullopt));
    EXPECT_FALSE(answer.has_value());
    // Shows that the failure came after a connection was made, unlike the refused connection in
    // the next test.
    EXPECT_GE(server.accepted(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST_F(NetClientTest, NothingListeningIsATransportFailure) {
  int port = 0;
  {
    // The server exists only to obtain a port number; leaving the scope closes it, so nothing
    // should be listening there. The text after the last colon is the port: an origin ending in
    // ":40123" gives 40123.
    RawServer closed(RawServer::Mode::silent);
    port = std::stoi(closed.origin().substr(closed.origin().rfind(':') + 1));
  }
  NetClient client;
  const auto answer = send(
      client,
      HttpRequest{
          HttpMethod::get, "http://127.0.0.1:" + std::to_string(port) + "/", {}, std::nullopt});
  EXPECT_FALSE(answer.has_value());
}

TEST_F(NetClientTest, RefusesSchemesOtherThanHttp) {
  NetClient client;
  // Built directly, without a service base. The file normally exists on Linux, so a client that
  // accepted the scheme would return its content and fail the test.
  const auto answer = send(client, HttpRequest{HttpMethod::get, "file:///etc/passwd", {}, {}});
  EXPECT_FALSE(answer.has_value());
}

TEST_F(NetClientTest, StoppingTheClientEndsRunningTransfers) {
  RawServer server(RawServer::Mode::silent);
  // Declared outside the client's scope because the callback writes to it while the client is
  // being destroyed.
  std::promise<HttpResult> outcome;
  {
    NetClient client(std::chrono::seconds(30));
    client.start(HttpRequest{HttpMethod::get, server.origin() + "/", {}, {}},
                 [&outcome](HttpResult result) { outcome.set_value(std::move(result)); });
    // Waits for the connection, so that the client is destroyed with a transfer under way and not
    // before it began.
    while (server.accepted() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  auto result = outcome.get_future();
  // 5 seconds is well below the client's own 30 second limit, so a result in time comes from the
  // destruction and not from a timeout.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(result.get().has_value());
}

}  // namespace
}  // namespace tobrin::api
