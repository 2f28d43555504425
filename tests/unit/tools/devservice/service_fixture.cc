/*
 * Runs a development service inside the test process and talks to it over loopback HTTP. A test
 * calls start() first, because the request helpers take the port from service_, and TearDown stops
 * whatever was started. Each request uses a new client, and its result is turned into an Answer
 * that can be checked even when the request failed. connect() plays the desktop's part in signing
 * in: it makes a verifier, allows the request on the connect page, and trades the code for tokens.
 */
#include "service_fixture.h"

#include <unistd.h>

#include "core/crypto/base64url.h"
#include "core/crypto/random.h"
#include "core/crypto/sha256.h"
#include "html.h"

namespace tobrin::devservice::testing {
namespace {

// A request that got no response gives status 0 and null JSON, so a status check fails plainly
// instead of crashing.
Answer to_answer(const httplib::Result& result) {
  Answer answer;
  if (!result) {
    return answer;
  }
  answer.status = result->status;
  answer.body = result->body;
  answer.headers = result->headers;
  // The false argument turns off exceptions. A body that is not JSON, such as an HTML page, parses
  // to a discarded value, which becomes null below.
  answer.json = Json::parse(result->body, nullptr, false);
  if (answer.json.is_discarded()) {
    answer.json = nullptr;
  }
  return answer;
}

httplib::Headers bearer(const std::string& token) {
  // An empty token sends no Authorization header at all, which is how a test makes a request
  // without signing in.
  if (token.empty()) {
    return {};
  }
  return {{"Authorization", "Bearer " + token}};
}

std::string decode_form(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      // A plus sign stands for a space in form encoding.
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // Two hex digits must follow the percent sign, as stoi throws on other text. "%2F" gives
      // "/", and the loop then skips both digits. A percent sign with fewer than two characters
      // after it is copied as it is.
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::filesystem::path temp_path(const std::string& name) {
  // The process id keeps test processes that run at the same time from sharing a file.
  return std::filesystem::path(::testing::TempDir()) /
         (std::to_string(static_cast<long>(::getpid())) + "-" + name);
}

std::optional<std::string> query_value(const std::string& location, const std::string& name) {
  const auto question = location.find('?');
  if (question == std::string::npos) {
    return std::nullopt;
  }
  std::size_t position = question + 1;
  // For "x?a=1&b=2" the pairs start at 2 and 6. After the last one, position is 10, past the
  // length of 9, and the loop ends. The first pair with the name wins, and one without an equals
  // sign is passed over.
  while (position <= location.size()) {
    const auto end = std::min(location.find('&', position), location.size());
    const std::string pair = location.substr(position, end - position);
    const auto equals = pair.find('=');
    if (equals != std::string::npos && pair.substr(0, equals) == name) {
      return decode_form(pair.substr(equals + 1));
    }
    position = end + 1;
  }
  return std::nullopt;
}

ServiceOptions ServiceFixture::base_options() {
  ServiceOptions options;
  // Port 0 lets the system choose a free port, so tests can run side by side. The port really used
  // is read back from the service.
  options.port = 0;
  // Without a WordNet folder the cards do not depend on what the machine has installed.
  options.wordnet_dir.clear();
  return options;
}

void ServiceFixture::start(ServiceOptions options) {
  // The new service is built before the assignment destroys the old one, so a test that restarts
  // on the same data file calls stop() first.
  service_ = std::make_unique<DevService>(std::move(options));
  const auto port = service_->start();
  ASSERT_TRUE(port.has_value()) << port.error();
}

void ServiceFixture::TearDown() {
  // Null when the test was skipped or never called start().
  if (service_) {
    service_->stop();
  }
}

httplib::Client ServiceFixture::client() const {
  httplib::Client client("127.0.0.1", service_->port());
  client.set_read_timeout(std::chrono::seconds(10));
  // Paths are sent as the tests wrote them, percent escapes included.
  client.set_url_encode(false);
  return client;
}

Answer ServiceFixture::get(const std::string& path, const std::string& token) const {
  return to_answer(client().Get(path, bearer(token)));
}

Answer ServiceFixture::post(const std::string& path, const Json& body, const std::string& token,
                            const httplib::Headers& extra) const {
  httplib::Headers headers = bearer(token);
  // Headers is a multimap, so extra headers are added to the bearer header and do not replace it.
  headers.insert(extra.begin(), extra.end());
  return to_answer(client().Post(path, headers, body.dump(), "application/json"));
}

Answer ServiceFixture::post_raw(const std::string& path, const std::string& body,
                                const std::string& content_type, const std::string& token) const {
  // The body goes out exactly as given, so tests can send broken JSON or another content type.
  return to_answer(client().Post(path, bearer(token), body, content_type));
}

Answer ServiceFixture::admin(const std::string& method, const std::string& path,
                             const Json& body) const {
  auto http = client();
  if (method == "GET") {
    return to_answer(http.Get(path));
  }
  if (method == "DELETE") {
    return to_answer(http.Delete(path));
  }
  // A null body is sent as an empty one, not as the text "null", and the endpoint reads an empty
  // body as {}. Methods other than GET and DELETE end up here as POST.
  return to_answer(
      http.Post(path, body.is_null() ? std::string() : body.dump(), "application/json"));
}

std::string ServiceFixture::redirect_uri(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

std::string ServiceFixture::verifier() {
  // 32 bytes are 256 bits, which at 6 bits a character take 43 characters.
  return crypto::base64url_encode(crypto::random_bytes(32));
}

std::string ServiceFixture::challenge_for(const std::string& verifier) {
  return crypto::base64url_encode(crypto::sha256(verifier));
}

std::string ServiceFixture::request_field(const std::string& page_body) {
  const std::string marker = R"(name="request" value=")";
  const auto at = page_body.find(marker);
  if (at == std::string::npos) {
    return {};
  }
  const auto start = at + marker.size();
  // The value runs up to the next quote after the marker.
  return page_body.substr(start, page_body.find('"', start) - start);
}

// Acts as the browser: opens the page, posts its hidden field with the Allow decision, and reads
// the code from the redirect. Every failure gives an empty code.
std::string ServiceFixture::allow_on_connect_page(const std::string& challenge,
                                                  const std::string& redirect) const {
  const std::string query = "/connect-desktop?redirect_uri=" + form_encode(redirect) +
                            "&state=s1&code_challenge=" + challenge + "&code_challenge_method=S256";
  const Answer page = get(query);
  EXPECT_EQ(page.status, 200) << page.body;
  const std::string request = request_field(page.body);
  if (request.empty()) {
    // ADD_FAILURE is used because the ASSERT macros return no value and so cannot be used in a
    // function that returns one.
    ADD_FAILURE() << "no request field on the connect page";
    return {};
  }
  const auto result = client().Post("/connect-desktop", "request=" + request + "&decision=allow",
                                    "application/x-www-form-urlencoded");
  EXPECT_TRUE(result);
  if (!result) {
    return {};
  }
  // The client does not follow redirects by default, so the 303 and its Location stay visible
  // here.
  EXPECT_EQ(result->status, 303);
  const std::string location = result->get_header_value("Location");
  EXPECT_TRUE(location.starts_with(redirect + "?")) << location;
  EXPECT_EQ(query_value(location, "state"), "s1");
  return query_value(location, "code").value_or("");
}

Tokens ServiceFixture::connect() const {
  const std::string secret = verifier();
  // Only the hash of the verifier goes to the page. The verifier itself is first sent with the
  // code, and both steps use the same default redirect URI.
  const std::string code = allow_on_connect_page(challenge_for(secret));
  const Answer answer =
      post("/api/v1/auth/desktop/token", {{"code", code},
                                          {"codeVerifier", secret},
                                          {"device", {{"appVersion", "0.1.1"}, {"deviceId", "d"}}},
                                          {"redirectUri", redirect_uri()}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  // Stop before reading the tokens, since get<std::string>() throws on a missing field.
  if (answer.status != 200) {
    return {};
  }
  return {answer.json["accessToken"].get<std::string>(),
          answer.json["refreshToken"].get<std::string>()};
}

}  // namespace tobrin::devservice::testing
