// The test controls: refused without --test-controls, faults (status and
// body, delay, dropped connection) for the next N requests of a path, and
// the log of received requests.
#include "service_fixture.h"

namespace tobrin::devservice::testing {
namespace {

// Drives the service through its /__admin endpoints and checks the effect on ordinary requests. A
// test usually starts the service with the controls on, signs in, plants a fault or changes state,
// and then calls the normal API with token_ to see the result. A fault is used up by the requests
// it matches, so the number and order of calls matter. The request log and the data dump show what
// reached the service and what it kept.
class ControlsTest : public ServiceFixture {
 protected:
  // Signing in makes requests of its own, so this has to run before a test plants faults, and the
  // log is not empty afterwards.
  void start_with_controls() {
    ServiceOptions options = base_options();
    options.test_controls = true;
    start(options);
    token_ = connect().access;
  }
  // Empty until start_with_controls has run; holds the access token of that first sign-in.
  std::string token_;
};

TEST_F(ControlsTest, AdminEndpointIsRefusedWithoutTheFlag) {
  start();
  // The refusal is a 404, as for a path that does not exist, so the answer does not reveal that
  // there are controls to switch on.
  for (const std::string path : {"/__admin/requests", "/__admin/faults", "/__admin/data"}) {
    EXPECT_EQ(admin("GET", path).status, 404) << path;
  }
  EXPECT_EQ(admin("POST", "/__admin/faults", {{"path", "/"}, {"status", 500}}).status, 404);
  EXPECT_EQ(admin("POST", "/__admin/connect", {{"approve", "allow"}}).status, 404);
  // Nothing changed: the connect page still asks.
  EXPECT_EQ(get("/connect-desktop?redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Fcallback&state=s"
                "&code_challenge=" +
                std::string(43, 'A') + "&code_challenge_method=S256")
                .status,
            200);
}

TEST_F(ControlsTest, AdminNeedsJsonPostsAndItsOwnHostName) {
  start_with_controls();
  // Browsers let any page post text/plain to another site without asking first, but not
  // application/json, so insisting on JSON keeps web pages from working the controls.
  EXPECT_EQ(client().Post("/__admin/tokens/expire", "", "text/plain")->status, 400);
  // The request reaches the right port but names another host, as happens when a foreign name is
  // made to resolve to this machine.
  httplib::Headers rebound = {{"Host", "evil.test:" + std::to_string(service_->port())}};
  EXPECT_EQ(client().Get("/__admin/requests", rebound)->status, 404);
}

TEST_F(ControlsTest, StatusFaultAnswersTheNextNRequests) {
  start_with_controls();
  // With times set to 2, two GETs get the fault's status and body exactly as given, and the third
  // reaches the real handler. A body given as a string is sent as it is, whatever its content
  // type.
  ASSERT_EQ(admin("POST", "/__admin/faults",
                  {{"path", "/api/v1/notebooks"},
                   {"method", "GET"},
                   {"times", 2},
                   {"status", 503},
                   {"body", "<html>busy</html>"},
                   {"contentType", "text/html"}})
                .status,
            201);
  for (int i = 0; i < 2; ++i) {
    const Answer answer = get("/api/v1/notebooks", token_);
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "<html>busy</html>");
  }
  EXPECT_EQ(get("/api/v1/notebooks", token_).status, 200);
}

TEST_F(ControlsTest, JsonBodyFaultAndPrefixPaths) {
  start_with_controls();
  // The trailing * matches the paths below the prefix, and without a method the fault applies to
  // the POST as well. An object as body is sent as JSON.
  ASSERT_EQ(admin("POST", "/__admin/faults",
                  {{"path", "/api/v1/notebooks/*"},
                   {"status", 404},
                   {"body", {{"code", "duplicate_headword"}}}})
                .status,
            201);
  const Answer answer = post("/api/v1/notebooks/NB0000000000000000000000EN/words",
                             {{"items", Json::array({{{"headword", "x"}}})}}, token_);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.json["code"], "duplicate_headword");
  // The fault was used up before the word was added.
  EXPECT_EQ(admin("GET", "/__admin/data").json["notebooks"][0]["words"].size(), 0U);
}

TEST_F(ControlsTest, DroppedConnectionGetsNoAnswer) {
  start_with_controls();
  ASSERT_EQ(
      admin("POST", "/__admin/faults", {{"path", "/api/v1/notebooks"}, {"drop", true}}).status,
      201);
  auto http = client();
  // Asks the client directly, because a dropped connection gives an empty result with no status to
  // look at.
  const auto result = http.Get("/api/v1/notebooks", {{"Authorization", "Bearer " + token_}});
  EXPECT_FALSE(result);
  // The fault had no times, so it applied once and the next request is answered normally.
  EXPECT_EQ(get("/api/v1/notebooks", token_).status, 200);
}

TEST_F(ControlsTest, DelayHoldsTheAnswerBack) {
  start_with_controls();
  // A delay without a status leaves the answer itself alone: it comes late, but it is the real
  // 200.
  ASSERT_EQ(
      admin("POST", "/__admin/faults", {{"path", "/api/v1/notebooks"}, {"delayMs", 150}}).status,
      201);
  const auto before = std::chrono::steady_clock::now();
  const Answer answer = get("/api/v1/notebooks", token_);
  EXPECT_EQ(answer.status, 200);
  // Only a lower bound is checked, since a busy machine can make the answer later but never
  // earlier.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
}

TEST_F(ControlsTest, RequestsAreReadBackInOrder) {
  start_with_controls();
  // Removes the sign-in requests that start_with_controls left in the log.
  ASSERT_EQ(admin("DELETE", "/__admin/requests").status, 204);
  post("/api/v1/notebooks/NB0000000000000000000000EN/words",
       {{"items", Json::array({{{"headword", "logged"}}})}}, token_,
       {{"Idempotency-Key", "abc"}, {"User-Agent", "Tobrin-Desktop/0.1.1"}});
  get("/api/v1/notebooks", token_);
  const Answer log = admin("GET", "/__admin/requests");
  ASSERT_EQ(log.status, 200);
  const Json& items = log.json["items"];
  // Two items, although the log was also cleared and read through /__admin: those calls are not
  // logged.
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0]["method"], "POST");
  EXPECT_EQ(items[0]["path"], "/api/v1/notebooks/NB0000000000000000000000EN/words");
  // Header names are logged in lower case, whatever the client sent.
  EXPECT_EQ(items[0]["headers"]["idempotency-key"], "abc");
  EXPECT_EQ(items[0]["headers"]["user-agent"], "Tobrin-Desktop/0.1.1");
  EXPECT_EQ(items[0]["headers"]["authorization"], "Bearer " + token_);
  EXPECT_EQ(items[0]["headers"]["content-type"], "application/json");
  // The HTTP library adds this entry to a request's headers itself; the log must hold only what
  // came over the wire.
  EXPECT_FALSE(items[0]["headers"].contains("remote_addr"));
  // The log keeps the body as text, so it has to be parsed before its fields can be read.
  EXPECT_EQ(Json::parse(items[0]["body"].get<std::string>())["items"][0]["headword"], "logged");
  EXPECT_EQ(items[1]["method"], "GET");
  EXPECT_LT(items[0]["seq"].get<int>(), items[1]["seq"].get<int>());
  // since leaves out the given number itself, so asking from the first item returns only the
  // second. A reader can pass the last seq it saw and get no duplicates.
  const Answer later = admin("GET", "/__admin/requests?since=" + items[0]["seq"].dump());
  EXPECT_EQ(later.json["items"].size(), 1U);
}

TEST_F(ControlsTest, ExpiringTokensAndRevokingSessions) {
  start_with_controls();
  // Expiring ends the access tokens handed out so far, not later ones, so the test can sign in
  // again for its second half.
  ASSERT_EQ(admin("POST", "/__admin/tokens/expire").status, 204);
  EXPECT_EQ(get("/api/v1/notebooks", token_).json["code"], "token_expired");
  const Tokens tokens = connect();
  ASSERT_EQ(admin("POST", "/__admin/sessions/revoke").status, 204);
  // Revoking goes further than expiring: the refresh token fails too, and only a new sign-in
  // helps.
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", tokens.refresh}}).status, 401);
}

TEST_F(ControlsTest, ResetClearsFaultsAndLog) {
  start_with_controls();
  // This fault would turn the next request for / into a 500, so the 200 after the reset shows that
  // it is gone.
  ASSERT_EQ(admin("POST", "/__admin/faults", {{"path", "/"}, {"status", 500}}).status, 201);
  ASSERT_EQ(admin("POST", "/__admin/reset").status, 204);
  EXPECT_EQ(get("/").status, 200);
  EXPECT_EQ(admin("GET", "/__admin/faults").json["items"].size(), 0U);
  const Json items = admin("GET", "/__admin/requests").json["items"];
  // The single entry is the request for / made after the reset; those from the sign-in were
  // cleared.
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0]["path"], "/");
}

TEST_F(ControlsTest, BadFaultDescriptionsAreRefused) {
  start_with_controls();
  // In order: no path, a path without a leading slash, nothing to do, a status that is not a valid
  // HTTP code, zero uses and a negative delay. Each body has a single flaw, so each rule is tested
  // by itself.
  const Json cases[] = {
      {{"status", 500}},
      {{"path", "relative"}, {"status", 500}},
      {{"path", "/x"}},
      {{"path", "/x"}, {"status", 42}},
      {{"path", "/x"}, {"status", 500}, {"times", 0}},
      {{"path", "/x"}, {"delayMs", -1}},
  };
  for (const auto& body : cases) {
    EXPECT_EQ(admin("POST", "/__admin/faults", body).status, 400) << body.dump();
  }
}

}  // namespace
}  // namespace tobrin::devservice::testing
