// The web app's pages: the connect page's rules and buttons, and the
// escaping of what users wrote on the start and word pages.
#include "html.h"
#include "service_fixture.h"

namespace tobrin::devservice::testing {
namespace {

// Loads the connect page as a browser would and presses its buttons, then checks where the answer
// redirects and with which parameters. The page carries a one-time request field, which must be
// read from the page and sent back with the decision. A bad redirect address is answered directly,
// while other bad parameters are reported through the redirect, which by then is known to be
// acceptable. Later tests cover automatic decisions, long paths and the escaping of user text.
class ConnectPageTest : public ServiceFixture {
 protected:
  // The defaults make a valid request: 43 characters is the length of a SHA-256 digest in unpadded
  // base64url. The redirect and state are encoded, but the challenge and method go in as they are,
  // so that tests can send malformed ones.
  static std::string connect_url(const std::string& redirect, const std::string& state = "st",
                                 const std::string& challenge = std::string(43, 'A'),
                                 const std::string& method = "S256") {
    return "/connect-desktop?redirect_uri=" + form_encode(redirect) +
           "&state=" + form_encode(state) + "&code_challenge=" + challenge +
           "&code_challenge_method=" + method;
  }

  // The Location of the answer to pressing `decision` on the page.
  std::string press(const std::string& page_url, const std::string& decision) const {
    // Loads the page anew for each press, because a request field is good for one decision only.
    const std::string request = request_field(get(page_url).body);
    if (request.empty()) {
      ADD_FAILURE() << "no request field on the connect page";
      return {};
    }
    // The client does not follow redirects by default, so the Location can be read and nothing has
    // to listen on the callback port.
    const auto result =
        client().Post("/connect-desktop", "request=" + request + "&decision=" + decision,
                      "application/x-www-form-urlencoded");
    return result ? result->get_header_value("Location") : std::string();
  }
};

TEST_F(ConnectPageTest, OnlyLoopbackCallbackRedirectsAreServed) {
  start();
  const std::pair<std::string, int> cases[] = {
      {"http://127.0.0.1:5555/callback", 200},
      {"http://127.0.0.1:65535/callback", 200},
      {"http://127.0.0.1:65536/callback", 400},
      {"http://127.0.0.1:0/callback", 400},
      {"http://localhost:5555/callback", 400},
      {"https://127.0.0.1:5555/callback", 400},
      {"http://127.0.0.1:5555/callback/x", 400},
      {"http://127.0.0.1:5555/other", 400},
      {"http://127.0.0.1.evil.test:5555/callback", 400},
      {"http://evil.test/callback", 400},
      {"", 400},
  };
  for (const auto& [redirect, status] : cases) {
    const Answer answer = get(connect_url(redirect));
    EXPECT_EQ(answer.status, status) << redirect;
    // A refused address must never be redirected to, not even to report the error.
    EXPECT_FALSE(answer.headers.count("Location")) << redirect;
  }
}

TEST_F(ConnectPageTest, PageShowsTheRequestWithAllowAndDeny) {
  start();
  const Answer page = get(connect_url("http://127.0.0.1:5555/callback"));
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(">Allow</button>"), std::string::npos);
  EXPECT_NE(page.body.find(">Deny</button>"), std::string::npos);
  EXPECT_NE(page.body.find("dev@tobrin.test"), std::string::npos);
  EXPECT_NE(page.body.find("port 5555"), std::string::npos);
  // DENY keeps other sites from showing the Allow button inside a frame of their own, and
  // no-referrer keeps the page's address, with its state and challenge, out of later requests.
  const auto headers = page.headers;
  EXPECT_EQ(headers.find("X-Frame-Options")->second, "DENY");
  EXPECT_EQ(headers.find("Referrer-Policy")->second, "no-referrer");
}

TEST_F(ConnectPageTest, AllowRedirectsWithCodeAndStateDenyWithError) {
  start();
  // cpp-httplib's client decodes %XX in Location itself, so the state
  // avoids "&" and "=" here.
  const std::string url = connect_url("http://127.0.0.1:5555/callback", "a b~c");
  const std::string allowed = press(url, "allow");
  EXPECT_TRUE(allowed.starts_with("http://127.0.0.1:5555/callback?code=")) << allowed;
  EXPECT_EQ(query_value(allowed, "state"), "a b~c") << allowed;
  EXPECT_EQ(query_value(allowed, "code").value_or("").size(), 43U);

  const std::string denied = press(url, "deny");
  EXPECT_EQ(query_value(denied, "error"), "access_denied");
  EXPECT_EQ(query_value(denied, "state"), "a b~c");
  // A denial must not hand out a code along with its error.
  EXPECT_FALSE(query_value(denied, "code"));
}

TEST_F(ConnectPageTest, EachPageRequestDecidesOnce) {
  start();
  const Answer page = get(connect_url("http://127.0.0.1:5555/callback"));
  const std::string request = request_field(page.body);
  const std::string form = "request=" + request + "&decision=allow";
  // The same form is sent twice. The first press uses the request up with a 303, so the second
  // gets 400, just like the made-up value after it.
  EXPECT_EQ(client().Post("/connect-desktop", form, "application/x-www-form-urlencoded")->status,
            303);
  EXPECT_EQ(client().Post("/connect-desktop", form, "application/x-www-form-urlencoded")->status,
            400);
  EXPECT_EQ(client()
                .Post("/connect-desktop", "request=forged&decision=allow",
                      "application/x-www-form-urlencoded")
                ->status,
            400);
}

TEST_F(ConnectPageTest, BadPkceParametersAreReportedToTheApp) {
  start();
  const std::string redirect = "http://127.0.0.1:5555/callback";
  // The third challenge has the right length, 42 + 1 = 43, but "=" is padding and not part of the
  // base64url alphabet, so checking the length alone would let it through.
  const std::string urls[] = {connect_url(redirect, "st", std::string(43, 'A'), "plain"),
                              connect_url(redirect, "st", "short"),
                              connect_url(redirect, "st", std::string(42, 'A') + "=")};
  for (const auto& url : urls) {
    const Answer answer = get(url);
    // The redirect address is valid here, so the error goes back to the app with its state, and
    // the user sees no page.
    EXPECT_EQ(answer.status, 302) << url;
    const std::string location = answer.headers.find("Location")->second;
    EXPECT_EQ(query_value(location, "error"), "invalid_request") << url;
    EXPECT_EQ(query_value(location, "state"), "st") << url;
  }
}

TEST_F(ConnectPageTest, AutoApprovalRedirectsAtOnce) {
  ServiceOptions options = base_options();
  // Needed as well for the /__admin calls below, which are answered with 404 without it.
  options.test_controls = true;
  options.auto_approve = true;
  start(options);
  const Answer allowed = get(connect_url("http://127.0.0.1:5555/callback"));
  EXPECT_EQ(allowed.status, 303);
  EXPECT_TRUE(query_value(allowed.headers.find("Location")->second, "code"));

  // Changes the decision while the service runs: "deny" still redirects at once but with an error,
  // and "ask" brings the page with its buttons back.
  ASSERT_EQ(admin("POST", "/__admin/connect", {{"approve", "deny"}}).status, 200);
  const Answer denied = get(connect_url("http://127.0.0.1:5555/callback"));
  EXPECT_EQ(query_value(denied.headers.find("Location")->second, "error"), "access_denied");

  ASSERT_EQ(admin("POST", "/__admin/connect", {{"approve", "ask"}}).status, 200);
  EXPECT_EQ(get(connect_url("http://127.0.0.1:5555/callback")).status, 200);
}

TEST_F(ConnectPageTest, LongPathsAreAnsweredNotRouted) {
  start();
  // At 2000 characters the usual rules still hold: 404 for an unknown page, and 401 under /api/v1
  // because the token is checked first. At 6000 the length itself is the reason for the refusal.
  EXPECT_EQ(get("/" + std::string(2000, 'a')).status, 404);
  EXPECT_EQ(get("/api/v1/" + std::string(2000, 'a')).status, 401);
  const Answer too_long = get("/" + std::string(6000, 'a'));
  EXPECT_EQ(too_long.status, 414);
  EXPECT_EQ(too_long.json["code"], "uri_too_long");
}

TEST_F(ConnectPageTest, UserTextIsEscapedOnTheStartAndWordPages) {
  start();
  const Tokens tokens = connect();
  // Contains all five characters that escape_html replaces, so leaving out any one of them changes
  // the expected text.
  const std::string evil = "<script>alert(\"x\")</script>&'";
  // The same text goes into every field sent here, so one left unescaped on either page shows up
  // as a raw script tag.
  const Answer added = post(
      "/api/v1/notebooks/NB0000000000000000000000EN/words",
      {{"items",
        Json::array({{{"headword", evil},
                      {"memo", evil},
                      {"pos", evil},
                      {"meanings",
                       Json::array({{{"meaning", evil},
                                     {"gloss", evil},
                                     {"examples", Json::array({{{"sentence", evil},
                                                                {"translation", evil}}})}}})}}})}},
      tokens.access);
  ASSERT_EQ(added.status, 201) << added.body;
  const std::string id = added.json[0]["id"];
  const std::string escaped = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;";
  // Both pages are loaded without a token. The check for "<script>" covers the whole page, so
  // neither may contain a plain script tag of its own.
  for (const std::string& path : {std::string("/"), "/words/" + id}) {
    const Answer page = get(path);
    ASSERT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.body.find("<script>"), std::string::npos) << path;
    EXPECT_NE(page.body.find(escaped), std::string::npos) << path;
  }
  // The quotation marks belong to the page and stand directly around the escaped text.
  EXPECT_EQ(get("/words/" + id).body.find("“" + escaped + "”") != std::string::npos, true);
  EXPECT_EQ(get("/words/NOSUCHWORD").status, 404);
}

}  // namespace
}  // namespace tobrin::devservice::testing

namespace tobrin::devservice {
namespace {

// Escaping must not touch its own output: the & of a new entity stays single. Form encoding turns
// a space into + and works on UTF-8 bytes, so é becomes %C3%A9; of the marks at the end only ~ is
// encoded.
TEST(PageText, EscapesAndFormEncodes) {
  EXPECT_EQ(escape_html("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(form_encode("a b&c=d/é*-._~"), "a+b%26c%3Dd%2F%C3%A9*-._%7E");
  EXPECT_EQ(form_encode("http://127.0.0.1:5/callback"), "http%3A%2F%2F127.0.0.1%3A5%2Fcallback");
}

}  // namespace
}  // namespace tobrin::devservice
