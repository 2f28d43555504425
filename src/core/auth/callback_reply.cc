/*
 * Turns a reply kind into a complete HTTP response in one string. callback_reply_bytes builds the
 * page first, because the head must state its length, and takes the status from the same table
 * that supplies the page's wording.
 */
#include "core/auth/callback_reply.h"

namespace tobrin::auth {
namespace {

// The views point at string literals, so they stay valid after reply_text returns.
struct ReplyText {
  std::string_view status;
  std::string_view heading;
  std::string_view paragraph;
};

ReplyText reply_text(CallbackReply reply) {
  switch (reply) {
    case CallbackReply::success:
      return {"200 OK", "Tobrin is connected",
              "You can close this tab and go back to what you were reading."};
    case CallbackReply::refusal:
      return {"200 OK", "Nothing was connected", "You can close this tab."};
    case CallbackReply::bad_request:
      return {"400 Bad Request", "This link is not the one Tobrin is waiting for",
              "Choose Sign in in the Tobrin app again."};
    case CallbackReply::not_found:
      break;
  }
  return {"404 Not Found", {}, {}};
}

}  // namespace

std::string callback_reply_body(CallbackReply reply) {
  if (reply == CallbackReply::not_found) {
    return {};
  }
  const ReplyText text = reply_text(reply);
  std::string body =
      "<!doctype html><meta charset=utf-8><title>Tobrin</title><body "
      "style=\"font:15px -apple-system,Segoe UI,sans-serif;margin:3em;color:#1f2320\"><h1 "
      "style=\"font-size:20px\">";
  // Heading and paragraph go in unescaped, which works because both are fixed text without markup
  // characters.
  body += text.heading;
  body += "</h1><p>";
  body += text.paragraph;
  body += "</p>";
  return body;
}

std::string callback_reply_bytes(CallbackReply reply) {
  const std::string body = callback_reply_body(reply);
  std::string bytes = "HTTP/1.1 ";
  bytes += reply_text(reply).status;
  bytes += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  // The length counts bytes, not characters, and is 0 for not_found, which tells the browser to
  // expect no body.
  bytes += std::to_string(body.size());
  bytes +=
      "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
      "Connection: close\r\n\r\n";
  bytes += body;
  return bytes;
}

}  // namespace tobrin::auth
