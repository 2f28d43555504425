// The web app: the start page, a word's page and the desktop connect page.
// Every value that came from a user or a client is escaped.
#include <regex>

#include "html.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// Loopback redirect URIs only: http://127.0.0.1:<port>/callback.
bool is_allowed_redirect_uri(const std::string& uri) {
  // Compiled once, on the first call. regex_match must cover the whole string, so a suffix such as
  // "/callback?x=1" fails, as does a port with a leading zero.
  static const std::regex pattern(R"(http://127\.0\.0\.1:([1-9][0-9]{0,4})/callback)");
  std::smatch match;
  // The length test comes first so that the regex only runs on short input. The longest URI that
  // can pass has 31 characters: 17 before the port, 5 digits and 9 for "/callback".
  if (uri.size() > 40 || !std::regex_match(uri, match, pattern)) {
    return false;
  }
  // The pattern allows at most five digits, so std::stoi cannot overflow. This test then refuses
  // 65536 to 99999.
  return std::stoi(match[1].str()) <= 65535;
}

// A SHA-256 digest has 32 bytes, or 256 bits. At 6 bits per character that makes 43 base64url
// characters without padding, the form an S256 code challenge takes.
bool is_base64url_43(const std::string& text) {
  if (text.size() != 43) {
    return false;
  }
  for (const char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_')) {
      return false;
    }
  }
  return true;
}

// The state belongs to the app and is handed back as it came, so only its length and control
// characters are checked. The empty string is refused.
bool is_acceptable_state(const std::string& state) {
  if (state.empty() || state.size() > 1024) {
    return false;
  }
  for (const char c : state) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would be taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return false;
    }
  }
  return true;
}

// Always starts the query with "?", so `uri` must not have one already; is_allowed_redirect_uri
// guarantees that. With state "abc" a refusal ends in "/callback?error=access_denied&state=abc",
// and an empty state adds no parameter.
std::string with_query(const std::string& uri, std::string_view name, std::string_view value,
                       const std::string& state) {
  std::string location = uri + "?" + std::string(name) + "=" + form_encode(value);
  if (!state.empty()) {
    location += "&state=" + form_encode(state);
  }
  return location;
}

Reply message_page(int status, std::string_view heading, std::string_view text) {
  return html_reply(status, html_page(heading, "<h1>" + escape_html(heading) + "</h1><p>" +
                                                   escape_html(text) + "</p>"));
}

// Ends the connect flow for both the automatic answer and the button. The caller must hold
// core.mutex and must have checked the redirect URI, since the browser is sent there without
// another test.
Reply decide(ServiceCore& core, const ConnectRequest& request, bool allow) {
  if (!allow) {
    // 303 makes the browser fetch the target with GET, even when the decision arrived as a POST.
    return redirect_reply(
        303, with_query(request.redirect_uri, "error", "access_denied", request.state));
  }
  const std::string code =
      core.auth.issue_code(request, ServiceCore::now() + core.options.code_lifetime);
  return redirect_reply(303, with_query(request.redirect_uri, "code", code, request.state));
}

// Checks the redirect URI before anything else, because every later error is reported by
// redirecting to it. While it is not acceptable, the user gets a page here instead and the browser
// is sent nowhere.
Reply connect_page(ServiceCore& core, const httplib::Request& request) {
  const std::string redirect_uri = request.get_param_value("redirect_uri");
  if (!is_allowed_redirect_uri(redirect_uri)) {
    return message_page(
        400, "This connect link is not valid",
        "Tobrin Desktop can only be connected through a link that returns to "
        "http://127.0.0.1:<port>/callback. Choose Sign in in the Tobrin app again.");
  }
  ConnectRequest connect{redirect_uri, request.get_param_value("state"),
                         request.get_param_value("code_challenge")};
  // With a usable redirect URI, a bad request is reported to the app.
  if (!is_acceptable_state(connect.state) || !is_base64url_43(connect.challenge) ||
      request.get_param_value("code_challenge_method") != "S256") {
    // A state that failed its own check is not echoed: it is passed as empty, and with_query then
    // leaves the parameter out.
    return redirect_reply(302, with_query(redirect_uri, "error", "invalid_request",
                                          is_acceptable_state(connect.state) ? connect.state : ""));
  }
  // Held from here to the end, as decide, the pending requests and the user record all need it.
  // approval() takes the controls' own mutex inside this one, so code holding that mutex must not
  // lock core.mutex.
  const std::lock_guard lock(core.mutex);
  switch (core.controls.approval()) {
    case ConnectApproval::allow:
      return decide(core, connect, true);
    case ConnectApproval::deny:
      return decide(core, connect, false);
    case ConnectApproval::ask:
      break;
  }
  const auto port = redirect_uri.substr(17, redirect_uri.size() - 17 - 9);
  // The form carries only this id. Redirect URI, state and challenge stay in the service, and
  // connect_decision gets them back through take_pending.
  const std::string id = core.auth.add_pending(connect, ServiceCore::now());
  std::string body =
      "<h1>Connect Tobrin Desktop</h1><div class=\"box\"><p>Tobrin Desktop on this computer "
      "asks to use your account <strong>" +
      escape_html(core.store.user.email) +
      "</strong>.</p><p>It will be able to see your notebooks and add words to them.</p>"
      "<p class=\"muted\">The app is waiting at 127.0.0.1, port " +
      escape_html(port) +
      ".</p><form method=\"post\" action=\"/connect-desktop\">"
      "<input type=\"hidden\" name=\"request\" value=\"" +
      escape_html(id) +
      "\"><button class=\"primary\" type=\"submit\" name=\"decision\" value=\"allow\">Allow"
      "</button><button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button>"
      "</form></div>";
  return html_reply(200, html_page("Connect Tobrin Desktop", body));
}

Reply connect_decision(ServiceCore& core, const httplib::Request& request) {
  const std::string decision = request.get_param_value("decision");
  // Tested before take_pending is called, so a form with some other decision value does not touch
  // the pending request.
  if (decision != "allow" && decision != "deny") {
    return message_page(400, "Nothing was decided", "Choose Allow or Deny on the connect page.");
  }
  const std::lock_guard lock(core.mutex);
  const auto pending =
      core.auth.take_pending(request.get_param_value("request"), ServiceCore::now());
  if (!pending) {
    return message_page(400, "This connect request has expired",
                        "Choose Sign in in the Tobrin app again.");
  }
  return decide(core, *pending, decision == "allow");
}

// Joins whichever of the three keys hold non-empty strings, in this order. A word with "noun", no
// level and "/kæt/" gives "noun · /kæt/", without a stray separator.
std::string word_subtitle(const Json& word) {
  std::string subtitle;
  for (const char* key : {"pos", "level", "pronunciation"}) {
    const auto found = word.find(key);
    if (found != word.end() && found->is_string() && !found->get<std::string>().empty()) {
      if (!subtitle.empty()) {
        subtitle += " · ";
      }
      subtitle += found->get<std::string>();
    }
  }
  return subtitle;
}

// Missing keys and values of another type both give an empty string, so the pages can show
// incomplete words without get throwing.
std::string string_or_empty(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Reply start_page(ServiceCore& core) {
  // The lock is kept while the page is built, because the loops below read the notebooks and words
  // in place.
  const std::lock_guard lock(core.mutex);
  std::string body =
      "<h1>Tobrin</h1><p class=\"muted\">Development service · signed in as " +
      escape_html(core.store.user.display_name) + " (" + escape_html(core.store.user.email) +
      ") · connected desktops: " + std::to_string(core.store.sessions.size()) + "</p>";
  for (const auto& notebook : core.store.notebooks) {
    body += "<h2 dir=\"auto\">" + escape_html(notebook.title) + " <span class=\"muted\">(" +
            escape_html(notebook.target_lang) + (notebook.is_default ? ", default" : "") +
            ")</span></h2>";
    if (notebook.words.empty()) {
      body += "<p class=\"muted\">No words yet.</p>";
      continue;
    }
    body += "<ul>";
    // Walks backwards, so the word stored last is listed first.
    for (auto word = notebook.words.rbegin(); word != notebook.words.rend(); ++word) {
      const std::string subtitle = word_subtitle(*word);
      body += "<li><a dir=\"auto\" href=\"/words/" + escape_html(string_or_empty(*word, "id")) +
              "\">" + escape_html(string_or_empty(*word, "headword")) + "</a>";
      if (!subtitle.empty()) {
        body += " <span class=\"muted\">" + escape_html(subtitle) + "</span>";
      }
      body += "</li>";
    }
    body += "</ul>";
  }
  return html_reply(200, html_page("Tobrin", body));
}

// Entries and examples that are not objects are skipped, and optional parts add markup only when
// they have text, so an odd entry does not spoil the rest of the list.
void append_meanings(std::string& body, const Json& meanings) {
  body += "<ol>";
  for (const auto& meaning : meanings) {
    if (!meaning.is_object()) {
      continue;
    }
    body += "<li><div dir=\"auto\">" + escape_html(string_or_empty(meaning, "meaning")) + "</div>";
    if (const std::string gloss = string_or_empty(meaning, "gloss"); !gloss.empty()) {
      body += "<div class=\"muted\" dir=\"auto\">" + escape_html(gloss) + "</div>";
    }
    const auto examples = meaning.find("examples");
    if (examples != meaning.end() && examples->is_array()) {
      for (const auto& example : *examples) {
        if (!example.is_object()) {
          continue;
        }
        body +=
            "<blockquote dir=\"auto\">“" + escape_html(string_or_empty(example, "sentence")) + "”";
        if (const std::string translation = string_or_empty(example, "translation");
            !translation.empty()) {
          body += "<br><span class=\"muted\" dir=\"auto\">" + escape_html(translation) + "</span>";
        }
        body += "</blockquote>";
      }
    }
    body += "</li>";
  }
  body += "</ol>";
}

Reply word_page(ServiceCore& core, std::string_view word_id) {
  // Must last until the page is finished: `notebook` and `word` below refer to data inside the
  // store, not to copies.
  const std::lock_guard lock(core.mutex);
  const auto found = core.store.find_word(word_id);
  if (!found) {
    return message_page(404, "No such word", "This word is not in any of your notebooks.");
  }
  const auto& [notebook, word] = *found;
  const std::string headword = string_or_empty(*word, "headword");
  std::string body =
      "<p><a href=\"/\">← All notebooks</a></p><h1 dir=\"auto\">" + escape_html(headword) + "</h1>";
  if (const std::string subtitle = word_subtitle(*word); !subtitle.empty()) {
    body += "<p class=\"muted\">" + escape_html(subtitle) + "</p>";
  }
  const auto meanings = word->find("meanings");
  // A missing key, a value that is not an array and an empty array all end in the same "No
  // meanings yet." line.
  if (meanings != word->end() && meanings->is_array() && !meanings->empty()) {
    append_meanings(body, *meanings);
  } else {
    body += "<p class=\"muted\">No meanings yet.</p>";
  }
  if (const std::string memo = string_or_empty(*word, "memo"); !memo.empty()) {
    body += "<p><strong>Memo:</strong> <span dir=\"auto\">" + escape_html(memo) + "</span></p>";
  }
  body += "<p class=\"muted\">In <span dir=\"auto\">" + escape_html(notebook->title) +
          "</span> · added " + escape_html(string_or_empty(*word, "createdAt")) + "</p>";
  return html_reply(200, html_page(headword.empty() ? "Word" : headword, body));
}

}  // namespace

// Routes by exact path first, then by the "/words/" prefix. The connect page uses one path for
// both steps: GET shows the question through connect_page, and the form posts the answer to
// connect_decision. No lock is taken here, since the handlers lock core.mutex themselves and a
// std::lock_guard around them would lock it twice.
Reply handle_web(ServiceCore& core, const httplib::Request& request) {
  // HEAD takes the same route as GET and so gets the same status and headers from the handlers.
  const bool is_get = request.method == "GET" || request.method == "HEAD";
  if (request.path == "/") {
    return is_get ? start_page(core) : message_page(405, "Not allowed", "Use GET.");
  }
  if (request.path == "/connect-desktop") {
    if (is_get) {
      return connect_page(core, request);
    }
    if (request.method == "POST") {
      return connect_decision(core, request);
    }
    return message_page(405, "Not allowed", "Use GET or POST.");
  }
  constexpr std::string_view words_prefix = "/words/";
  if (request.path.starts_with(words_prefix) && is_get) {
    // The id is a view into request.path, which outlives the call, so nothing is copied. For
    // "/words/abc" it is "abc".
    return word_page(core, std::string_view(request.path).substr(words_prefix.size()));
  }
  return message_page(404, "Not found", "There is no page here.");
}

}  // namespace tobrin::devservice
