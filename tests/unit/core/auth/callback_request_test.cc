/*
 * Pins how the raw bytes of a browser's request become a reply and a decision about the wait,
 * without opening a socket. The large table runs the whole judgement on request text and an
 * expected state, and compares it as one short string. The later tests take its parts one by one:
 * the exact reply bytes, path normalisation, splitting the target, and form encoding. A failing
 * row in the table can often be traced to one of these parts.
 */
#include "core/auth/callback_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/auth/callback_reply.h"
#include "core/auth/callback_target.h"
#include "core/auth/form_encoding.h"

namespace tobrin::auth {
namespace {

// NOLINTNEXTLINE(cert-err58-cpp): a test constant.
const std::string state = "S0me-state_0123456789abcdefghijklmnopqrstuv";  // 43 characters

// The target goes in unescaped, so a case can place raw bytes, a port or a fragment directly in
// the request line.
std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// "none", "404", "400", "refusal" or "success", then " -> " and how the wait goes on.
std::string verdict(const CallbackHandling& handling) {
  // Stays "none" when there is no reply, which the table expects for a request that is not UTF-8.
  std::string text = "none";
  if (handling.reply) {
    switch (*handling.reply) {
      case CallbackReply::success:
        text = "success";
        break;
      case CallbackReply::refusal:
        text = "refusal";
        break;
      case CallbackReply::bad_request:
        text = "400";
        break;
      case CallbackReply::not_found:
        text = "404";
        break;
    }
  }
  // The reply and the outcome are separate: a request may be answered and still leave the listener
  // waiting, as each 400 and 404 in the table does.
  if (!handling.outcome) return text + " -> wait";
  if (const auto* code = std::get_if<CodeReceived>(&*handling.outcome)) {
    return text + " -> code " + code->code;
  }
  // No expected text contains "?", so an outcome other than a code or a refusal shows up as a
  // mismatch.
  return text + (std::holds_alternative<Refused>(*handling.outcome) ? " -> refused" : " -> ?");
}

// The rows fix the order of the checks. Method and path come first and give 404, then the state
// gives 400, then an error parameter refuses, and the code is judged last. So a wrong state with
// an error is a 400, and a right state with both error and code is a refusal.
TEST(HandleCallbackRequest, JudgesEachRequest) {
  // 256 bytes is the longest code accepted; one more "c" turns the same request into a 400.
  const std::string code_256(256, 'c');
  struct Case {
    const char* name;
    std::string request;
    std::string expected;
  };
  // Names and values are decoded and the last duplicate counts, so state=x followed by the right
  // state passes. The path is compared after decoding and with its case: %62 is "b" and matches,
  // %42 is "B" and does not. A raw \xff byte in the request gets no reply, while the escaped %FF
  // is accepted and becomes U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases = {
      {"proper callback", get("/callback?code=abc&state=" + state), "success -> code abc"},
      {"error beats code", get("/callback?code=abc&state=" + state + "&error=access_denied"),
       "refusal -> refused"},
      {"empty error still refuses", get("/callback?error&state=" + state), "refusal -> refused"},
      {"last values win", get("/callback?state=x&code=1&state=" + state + "&code=2"),
       "success -> code 2"},
      {"code decoded as a form value", get("/callback?code=a+b%2Fc&state=" + state),
       "success -> code a b/c"},
      {"code of 256 bytes", get("/callback?code=" + code_256 + "&state=" + state),
       "success -> code " + code_256},
      {"code of 257 bytes", get("/callback?code=" + code_256 + "c&state=" + state), "400 -> wait"},
      {"empty code", get("/callback?code=&state=" + state), "400 -> wait"},
      {"no code", get("/callback?state=" + state), "400 -> wait"},
      {"no state", get("/callback?code=abc"), "400 -> wait"},
      {"state differs in its last character",
       get("/callback?code=abc&state=" + state.substr(0, 42) + "w"), "400 -> wait"},
      {"state one character short", get("/callback?code=abc&state=" + state.substr(0, 42)),
       "400 -> wait"},
      {"wrong state beats error", get("/callback?error=x&state=nope"), "400 -> wait"},
      {"favicon", get("/favicon.ico"), "404 -> wait"},
      {"POST", "POST /callback?code=abc&state=" + state + " HTTP/1.1\r\n\r\n", "404 -> wait"},
      {"lower-case get", "get /callback?code=abc&state=" + state + " HTTP/1.1\r\n\r\n",
       "404 -> wait"},
      {"no space in the request line", "GET\r\n\r\n", "404 -> wait"},
      {"nothing at all", "", "404 -> wait"},
      {"path with a suffix", get("/callbacks?code=abc&state=" + state), "404 -> wait"},
      {"path with a trailing slash", get("/callback/?code=abc&state=" + state), "404 -> wait"},
      {"dot segments normalised", get("/a/../b/./../callback?code=abc&state=" + state),
       "success -> code abc"},
      {"escaped unreserved characters", get("/%63all%42ack?code=abc&state=" + state),
       "404 -> wait"},
      {"escaped lower-case path", get("/%63all%62ack?code=abc&state=" + state),
       "success -> code abc"},
      {"escaped slash is not a separator", get("/x%2F..%2Fcallback?code=abc&state=" + state),
       "404 -> wait"},
      {"a port before the path", get(":8080/callback?code=abc&state=" + state),
       "success -> code abc"},
      {"another host", get("@evil.example/callback?code=abc&state=" + state), "404 -> wait"},
      {"fragment dropped", get("/callback?code=abc&state=" + state + "#code=zzz"),
       "success -> code abc"},
      {"no line end: the whole data is the line", "GET /callback?code=abc&state=" + state,
       "success -> code abc"},
      {"bare LF ends the line", "GET /callback?code=abc&state=" + state + " HTTP/1.1\n\n",
       "success -> code abc"},
      {"not UTF-8", "GET /callback?code=\xff&state=" + state + " HTTP/1.1\r\n\r\n", "none -> wait"},
      {"escaped bytes that are not UTF-8", get("/callback?code=%FF&state=" + state),
       "success -> code \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(handle_callback_request(c.request, state)), c.expected) << c.name;
  }
}

// Sizes in bytes, which the Content-Length lines in the next test must agree with.
TEST(CallbackReply, BodiesHaveTheirExactLengths) {
  EXPECT_EQ(callback_reply_body(CallbackReply::success).size(), 257U);
  EXPECT_EQ(callback_reply_body(CallbackReply::refusal).size(), 222U);
  EXPECT_EQ(callback_reply_body(CallbackReply::bad_request).size(), 263U);
  EXPECT_EQ(callback_reply_body(CallbackReply::not_found).size(), 0U);
}

TEST(CallbackReply, HeadLinesThenBody) {
  // The body is empty, so the reply ends with the blank line that closes the head.
  EXPECT_EQ(callback_reply_bytes(CallbackReply::not_found),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 0\r\n"
            "Cache-Control: no-store\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
            "Connection: close\r\n"
            "\r\n");
  // A refusal is answered with 200, as a success is; the page's text tells them apart.
  EXPECT_EQ(callback_reply_bytes(CallbackReply::refusal),
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 222\r\n"
            "Cache-Control: no-store\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
            "Connection: close\r\n"
            "\r\n"
            "<!doctype html><meta charset=utf-8><title>Tobrin</title><body style=\"font:15px "
            "-apple-system,Segoe UI,sans-serif;margin:3em;color:#1f2320\"><h1 "
            "style=\"font-size:20px\">Nothing was connected</h1><p>You can close this tab.</p>");
  // Just the start and the end are compared here; the length of the whole body is pinned above.
  const std::string bad = callback_reply_bytes(CallbackReply::bad_request);
  EXPECT_TRUE(bad.starts_with("HTTP/1.1 400 Bad Request\r\n"));
  EXPECT_TRUE(bad.ends_with(
      "<h1 style=\"font-size:20px\">This link is not the one Tobrin is waiting for</h1>"
      "<p>Choose Sign in in the Tobrin app again.</p>"));
  const std::string success = callback_reply_bytes(CallbackReply::success);
  EXPECT_TRUE(success.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(success.find("\r\nContent-Length: 257\r\n"), std::string::npos);
  EXPECT_TRUE(
      success.ends_with("<h1 style=\"font-size:20px\">Tobrin is connected</h1>"
                        "<p>You can close this tab and go back to what you were reading.</p>"));
}

// Escapes are decoded before dot segments are removed, so "/%2e/callback" loses its segment like
// "/./callback". Escapes of reserved characters stay, with their hex digits in upper case, and
// broken ones such as "%zz" are left alone.
TEST(NormalizePath, DecodesUnreservedAndRemovesDotSegments) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // In "/a/./b/../../c/./d." the two ".." take away b and then a, the "." segments vanish, and
  // "d." stays because it is a name, giving "/c/d.". A ".." at the root has nothing to remove and
  // is dropped. An empty segment counts, so "//callback" is not "/callback".
  const std::vector<Case> cases = {
      {"/callback", "/callback"},       {"/./callback", "/callback"},
      {"/%2e/callback", "/callback"},   {"/%2E%2E/callback", "/callback"},
      {"/../../callback", "/callback"}, {"/callback/..", "/"},
      {"/callback/.", "/callback/"},    {"/a/b/../../callback", "/callback"},
      {"/%7e%2d%5f", "/~-_"},           {"/%2f%3a%zz%", "/%2F%3A%zz%"},
      {"//callback", "//callback"},     {"/a/./b/../../c/./d.", "/c/d."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_path(c.path), c.expected) << c.path;
  }
}

TEST(ParseCallbackTarget, SplitsPathAndQuery) {
  // The fragment is cut at "#", so the "?" behind it does not start a query.
  const auto plain = parse_callback_target("/callback?a=1#frag?x");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->path, "/callback");
  EXPECT_EQ(plain->query, "a=1");

  // A backslash counts as a slash in the path but stays as it is in the query.
  const auto backslash = parse_callback_target("\\callback?p=\\x");
  ASSERT_TRUE(backslash);
  EXPECT_EQ(backslash->path, "/callback");
  EXPECT_EQ(backslash->query, "p=\\x");

  const auto tab = parse_callback_target("/call\tback");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->path, "/callback");
  // Without a "?" the query is absent, which differs from an empty one.
  EXPECT_EQ(tab->query, std::nullopt);

  const auto bare_query = parse_callback_target("?code=1");
  ASSERT_TRUE(bare_query);
  EXPECT_EQ(bare_query->path, "/");

  // An empty port is accepted, while 65536 is one above the largest port. A target beginning with
  // a dot is refused as well.
  EXPECT_TRUE(parse_callback_target(":/callback"));
  EXPECT_FALSE(parse_callback_target(":65536/callback"));
  EXPECT_FALSE(parse_callback_target(".evil/callback"));
}

TEST(FormEncoding, EncodesAsAnHtmlForm) {
  EXPECT_EQ(form_encode("http://127.0.0.1:5/callback"), "http%3A%2F%2F127.0.0.1%3A5%2Fcallback");
  // Form rules differ from path rules: a space becomes "+", and "~" is escaped although
  // normalize_path decodes it. The two bytes of "é" are escaped separately.
  EXPECT_EQ(form_encode("aZ09*-._ ~+&=\xc3\xa9"), "aZ09*-._+%7E%2B%26%3D%C3%A9");
}

TEST(FormEncoding, ParsesPairsInOrder) {
  const std::vector<FormPair> expected = {
      {"a", "1"}, {"b", ""}, {"c d", "e=f"}, {"%zz", "%4"}, {"a", "\xC3\xA9"}};
  // Empty pieces, as in "&&" and after the last "&", are skipped, and a name without "=" gets an
  // empty value. Decoding comes after splitting, so e%3Df is the value "e=f". Both "a" pairs are
  // kept in order, which lets a caller choose the last.
  EXPECT_EQ(parse_form_pairs("a=1&&b&c+d=e%3Df&%zz=%4&a=%C3%A9&"), expected);
}

}  // namespace
}  // namespace tobrin::auth
