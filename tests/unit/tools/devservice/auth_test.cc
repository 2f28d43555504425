// Signing in through real HTTP: the code exchange with its PKCE check,
// refresh rotation, logout and access token expiry.
#include <fstream>
#include <thread>

#include "service_fixture.h"

namespace tobrin::devservice::testing {
namespace {

// Signs in against a running service and follows the tokens through their life: a code from the
// connect page is exchanged for an access and a refresh token, which are then used, rotated,
// expired, revoked or carried over a restart. Each test starts its own service, with shorter
// lifetimes or a data file where needed. Whether a token still works is judged by calling the
// notebooks endpoint or refreshing.
class AuthTest : public ServiceFixture {
 protected:
  // Posts the code with its verifier and returns the answer whatever its status, so refusals can
  // be checked too. The redirect must be the one the code was issued for; the default suits codes
  // requested without a redirect of their own.
  Answer exchange(const std::string& code, const std::string& code_verifier,
                  const std::string& redirect = redirect_uri()) const {
    return post("/api/v1/auth/desktop/token", {{"code", code},
                                               {"codeVerifier", code_verifier},
                                               {"device", Json::object()},
                                               {"redirectUri", redirect}});
  }
};

TEST_F(AuthTest, ExchangeAnswersAnAuthSession) {
  start();
  const std::string secret = verifier();
  // The page gets only the challenge derived from the secret. The secret itself is first sent with
  // the exchange, where the service can check that the two belong together.
  const Answer answer = exchange(allow_on_connect_page(challenge_for(secret)), secret);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(answer.json["accessToken"].is_string());
  EXPECT_TRUE(answer.json["refreshToken"].is_string());
  EXPECT_EQ(answer.json["expiresIn"], 900);
  const Json& user = answer.json["user"];
  EXPECT_EQ(user["email"], "dev@tobrin.test");
  EXPECT_EQ(user["id"].get<std::string>().size(), 26U);
  EXPECT_TRUE(user["displayName"].is_string());
  // The token has to be accepted by the API, not just look right in the answer.
  EXPECT_EQ(get("/api/v1/notebooks", answer.json["accessToken"]).status, 200);
}

TEST_F(AuthTest, RefusesAWrongVerifierAndBurnsTheCode) {
  start();
  const std::string secret = verifier();
  const std::string code = allow_on_connect_page(challenge_for(secret));
  // Relies on verifier() giving a new value on each call, so this one is well formed but does not
  // match the challenge.
  const Answer wrong = exchange(code, verifier());
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json["code"], "invalid_grant");
  // The right verifier afterwards finds the code used up.
  EXPECT_EQ(exchange(code, secret).status, 400);
}

TEST_F(AuthTest, CodesAreSingleUse) {
  start();
  const std::string secret = verifier();
  const std::string code = allow_on_connect_page(challenge_for(secret));
  // Must succeed, or the refusal below would say nothing about a second use.
  ASSERT_EQ(exchange(code, secret).status, 200);
  const Answer again = exchange(code, secret);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json["code"], "invalid_grant");
}

TEST_F(AuthTest, CodeIsBoundToItsRedirectUri) {
  start();
  const std::string secret = verifier();
  // The two addresses differ only in their port, so comparing the host and path would not be
  // enough to refuse the exchange.
  const std::string code = allow_on_connect_page(challenge_for(secret), redirect_uri(40001));
  EXPECT_EQ(exchange(code, secret, redirect_uri(40002)).status, 400);
}

TEST_F(AuthTest, ExpiredCodeIsRefused) {
  ServiceOptions options = base_options();
  options.code_lifetime = std::chrono::milliseconds(30);
  start(options);
  const std::string secret = verifier();
  const std::string code = allow_on_connect_page(challenge_for(secret));
  // Sleeps twice the lifetime of 30 ms, so the code has run out even though the verifier and
  // redirect are right.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(exchange(code, secret).status, 400);
}

TEST_F(AuthTest, MalformedExchangeBodiesAreRefused) {
  start();
  // A field that is missing or has the wrong type gives invalid_request, while a well-formed body
  // with an unknown code gives invalid_grant. The last body has no device and still gets as far as
  // the code check, so device may be left out, but it must not be a string.
  const std::pair<Json, std::string> cases[] = {
      {{{"code", 1}, {"codeVerifier", "v"}, {"redirectUri", "r"}}, "invalid_request"},
      {{{"codeVerifier", "v"}, {"redirectUri", "r"}}, "invalid_request"},
      {{{"code", "c"}, {"codeVerifier", "v"}, {"redirectUri", "r"}, {"device", "x"}},
       "invalid_request"},
      {{{"code", "unknown"}, {"codeVerifier", verifier()}, {"redirectUri", redirect_uri()}},
       "invalid_grant"},
  };
  for (const auto& [body, code] : cases) {
    const Answer answer = post("/api/v1/auth/desktop/token", body);
    EXPECT_EQ(answer.status, 400) << body.dump();
    EXPECT_EQ(answer.json["code"], code) << body.dump();
  }
}

TEST_F(AuthTest, RefreshRotatesTheRefreshToken) {
  start();
  const Tokens first = connect();
  const Answer refreshed = post("/api/v1/auth/refresh", {{"refreshToken", first.refresh}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  // Each refresh hands out a new refresh token, and the client has to keep the newest one for its
  // next refresh.
  const std::string second = refreshed.json["refreshToken"];
  EXPECT_NE(second, first.refresh);
  EXPECT_EQ(refreshed.json["user"]["email"], "dev@tobrin.test");
  EXPECT_EQ(get("/api/v1/notebooks", refreshed.json["accessToken"]).status, 200);

  // The new token refreshes in turn, so rotation can go on from one token to the next.
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", second}}).status, 200);
}

TEST_F(AuthTest, ReusedRefreshTokenEndsTheSession) {
  start();
  const Tokens first = connect();
  const Answer rotated = post("/api/v1/auth/refresh", {{"refreshToken", first.refresh}});
  ASSERT_EQ(rotated.status, 200);
  // The first token was already traded in above. Seeing it again means that two parties hold it,
  // and the service cannot tell which is the rightful one.
  const Answer reused = post("/api/v1/auth/refresh", {{"refreshToken", first.refresh}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.json["code"], "invalid_refresh_token");
  // The thief's use also ends the rightful holder's session.
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", rotated.json["refreshToken"]}}).status,
            401);
  // The access token from the rotation had not run out; it is refused because its session is gone.
  EXPECT_EQ(get("/api/v1/notebooks", rotated.json["accessToken"]).status, 401);
}

TEST_F(AuthTest, UnknownRefreshTokenIs401) {
  start();
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", "nope"}}).status, 401);
}

TEST_F(AuthTest, LogoutRevokesTheSession) {
  start();
  const Tokens tokens = connect();
  // Logout takes no body: the bearer token alone says which session to end.
  const Answer logout = post_raw("/api/v1/auth/logout", "", "", tokens.access);
  EXPECT_EQ(logout.status, 204);
  EXPECT_EQ(get("/api/v1/notebooks", tokens.access).status, 401);
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", tokens.refresh}}).status, 401);
  // The token died with its session, so a second logout gets 401 and not another 204.
  EXPECT_EQ(post_raw("/api/v1/auth/logout", "", "", tokens.access).status, 401);
}

TEST_F(AuthTest, AccessTokensExpire) {
  ServiceOptions options = base_options();
  // Only the access token is shortened to 40 ms. After 80 ms it is refused with token_expired,
  // while the refresh token still works, which is how a client gets on without a new sign-in.
  options.access_token_lifetime = std::chrono::milliseconds(40);
  start(options);
  const Tokens tokens = connect();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  const Answer answer = get("/api/v1/notebooks", tokens.access);
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(answer.json["code"], "token_expired");
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", tokens.refresh}}).status, 200);
}

TEST_F(AuthTest, EveryApiCallNeedsAValidBearerToken) {
  start();
  const Tokens tokens = connect();
  // The last path matches no route and still gets 401: the token is checked before the route is
  // looked up, so a caller without one cannot learn which paths exist.
  const std::string paths[] = {"/api/v1/notebooks", "/api/v1/ai/jobs/X",
                               "/api/v1/notebooks/NB0000000000000000000000EN/words",
                               "/api/v1/nothing"};
  for (const auto& path : paths) {
    EXPECT_EQ(get(path).status, 401) << path;
    EXPECT_EQ(get(path, "not-a-token").status, 401) << path;
  }
  // A valid token under the wrong scheme is refused, while the lower-case "bearer" below passes,
  // because HTTP scheme names ignore case.
  httplib::Headers basic = {{"Authorization", "Basic " + tokens.access}};
  EXPECT_EQ(client().Get("/api/v1/notebooks", basic)->status, 401);
  httplib::Headers lower = {{"Authorization", "bearer " + tokens.access}};
  EXPECT_EQ(client().Get("/api/v1/notebooks", lower)->status, 200);
}

TEST_F(AuthTest, SessionsSurviveARestartWithADataFile) {
  const auto file = temp_path("auth_restart.json");
  // A file left by an earlier run would bring its old sessions into this one.
  std::filesystem::remove(file);
  ServiceOptions options = base_options();
  options.data_file = file;
  start(options);
  const Tokens tokens = connect();
  // The first service is stopped before the second one opens the same data file.
  service_->stop();
  start(options);
  // Access tokens do not outlive the process even when unexpired; the session does, so the refresh
  // below succeeds.
  EXPECT_EQ(get("/api/v1/notebooks", tokens.access).status, 401);
  EXPECT_EQ(post("/api/v1/auth/refresh", {{"refreshToken", tokens.refresh}}).status, 200);
  // Only a digest of the refresh token is written down.
  std::ifstream in(file);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored.find(tokens.refresh), std::string::npos);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tobrin::devservice::testing
